// Allocation and release of the instance and of the local record.
#include <jwfilter/host_abi.h>

#include <cstdlib>
#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/instance.h"
#include "filter/interface/output_routines.h"

namespace {
constexpr std::uint32_t kDefaultWorkBufferKib = 2;
}

JW_EXPORT void* VwAllocProc(void) {
  void* p = std::malloc(sizeof(jw::FilterInstance));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, sizeof(jw::FilterInstance));
  auto* in = static_cast<jw::FilterInstance*>(p);
  in->self = in;
  return in;
}

// A null instance is what a failed allocation gave the host; releasing it does nothing.
JW_EXPORT void VwFreeProc(void* instance) {
  if (instance == nullptr) return;
  jw::FilterInstance* self = jw::Instance(instance).self;
  if (self != nullptr) std::free(self);
}

JW_EXPORT void VwSetUser(uint64_t user1, uint64_t user2, void* instance) {
  jw::HostOutput& out = jw::Instance(instance).output;
  out.user1 = user1;
  out.user2 = user2;
}

JW_EXPORT void VwLocalUp(uint64_t hostWord, void** handleOut, void* instance) {
  unsigned char value[16] = {};
  std::uint32_t size = sizeof value;
  std::uint32_t kib = kDefaultWorkBufferKib;
  if (UTGetGlobalOption(JW_OPTION_WORK_BUFFER_KIB, value, &size) == 0)
    std::memcpy(&kib, value, sizeof kib);
  const std::uint32_t bytes = kib * 1024u;  // 32-bit, as the option always was

  jw::LocalRecord* record = static_cast<jw::LocalRecord*>(std::malloc(sizeof(jw::LocalRecord)));
  if (record != nullptr) {
    std::memset(record, 0, sizeof *record);  // the first and second words start at 0
    record->self = record;
    // A buffer of 0 bytes is still a buffer: ask for one byte so that failure is unambiguous.
    record->workBuffer = std::malloc(bytes == 0 ? 1 : bytes);
    if (record->workBuffer == nullptr) {
      std::free(record);
      record = nullptr;
    } else {
      record->hostWord = hostWord;
      record->workBufferSize = bytes;
    }
  }
  *handleOut = record;

  jw::OutputRoutines& routines = jw::Instance(instance).output.routines;
  for (int id = 1; id <= JW_OUTPUT_ROUTINE_MAX_ID; ++id) {
    const int position = jw::OutputRoutinePosition(id);
    if (position >= 0) routines.positions[position] = reinterpret_cast<void*>(&SODummy);
  }
}

// A null handle is what a failed VwLocalUp gave the host; there is nothing to release.
JW_EXPORT void VwLocalDown(void* handle, uint64_t* hostWordOut) {
  if (handle == nullptr) return;
  auto* record = static_cast<jw::LocalRecord*>(handle);
  const std::uint64_t hostWord = record->hostWord;
  if (record->workBuffer != nullptr) std::free(record->workBuffer);
  std::free(record->self);
  if (hostWordOut != nullptr) *hostWordOut = hostWord;
}
