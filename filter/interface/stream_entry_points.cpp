// The entry points that work on a document: each stores what the host hands over and calls the
// text conversion.
#include <jwfilter/host_abi.h>

#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/file_types.h"
#include "filter/interface/instance.h"

namespace {

// Written before anything is read, so that a file that is then rejected has it too.
void FillFileInfo(void* info) {
  if (info == nullptr) return;
  auto* bytes = static_cast<unsigned char*>(info);
  const std::uint32_t version = JW_FILE_INFO_VERSION_VALUE;
  std::memcpy(bytes + JW_FILE_INFO_VERSION_OFFSET, &version, sizeof version);
  std::memcpy(bytes + JW_FILE_INFO_NAME_OFFSET, jw::kFileTypes[0].name,
              sizeof jw::kFileTypes[0].name);
}

}  // namespace

JW_EXPORT int32_t VwStreamOpen(void* stream, void* /*second*/, void* /*third*/, void* fileInfo,
                               void* instance) {
  FillFileInfo(fileInfo);
  return jw::OpenForReading(jw::Instance(instance).reading, static_cast<HostStream*>(stream));
}

JW_EXPORT int32_t VwStreamSection(void* /*first*/, void* instance) {
  return jw::StartSection(jw::ContextOf(jw::Instance(instance)));
}

JW_EXPORT int32_t VwStreamRead(void* stream, void* instance) {
  jw::FilterInstance& in = jw::Instance(instance);
  in.reading.file.stream = static_cast<HostStream*>(stream);
  jw::ReadPortion(jw::ContextOf(in));
  return 0;
}

JW_EXPORT int32_t VwStreamTell(void* /*stream*/, void* instance) {
  jw::NotePosition(jw::Instance(instance).reading);
  return 0;
}

JW_EXPORT int32_t VwStreamSeek(void* stream, void* instance) {
  jw::ReadingState& reading = jw::Instance(instance).reading;
  reading.file.stream = static_cast<HostStream*>(stream);
  return jw::RestorePosition(reading);
}
