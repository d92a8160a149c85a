// The exported addresses of libjwfilter.so, as the host's loader (tests/support/built_filter.h)
// finds them. The interface tests reach the filter only through these addresses and through the
// routine table; everything they know of the instance is its documented byte layout.
#pragma once

#include <gtest/gtest.h>
#include <jwfilter/host_abi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include "tests/support/built_filter.h"

namespace jw::interface_test {

// The instance layout a host may rely on.
inline constexpr std::size_t kRoutinesOffset = 2560;  // VwGetInfo ID 2
inline constexpr int kPositionCount = 145;
inline constexpr std::size_t kUser1Offset = 3720;
inline constexpr std::size_t kUser2Offset = 3728;
inline constexpr std::size_t kSelfOffset = 3736;
inline constexpr std::size_t kInstanceSize = kSelfOffset + sizeof(void*);
static_assert(kRoutinesOffset + kPositionCount * sizeof(void*) == kUser1Offset);

// The local record of VwLocalUp.
inline constexpr std::size_t kLocalFirstOffset = 0;
inline constexpr std::size_t kLocalSecondOffset = 8;
inline constexpr std::size_t kLocalHostWordOffset = 24;
inline constexpr std::size_t kLocalSelfOffset = 32;
inline constexpr std::size_t kLocalWorkBufferOffset = 40;
inline constexpr std::size_t kLocalWorkBufferSizeOffset = 48;

// The 21 exported names, alphabetically (the order of their ordinals).
inline constexpr std::array<const char*, 21> kExportedNames = {
    "SODummy",      "VwAllocProc",        "VwDoSpecial",     "VwFreeProc",
    "VwGetData",    "VwGetInfo",          "VwGetRtns",       "VwGetSectionDataFunc",
    "VwLocalDown",  "VwLocalUp",          "VwSetData",       "VwSetSectionDataFunc",
    "VwSetSoRtn",   "VwSetUser",          "VwStreamClose",   "VwStreamOpen",
    "VwStreamRead", "VwStreamReadRecord", "VwStreamSection", "VwStreamSeek",
    "VwStreamTell",
};

struct FilterExports {
  std::array<void*, kExportedNames.size()> addresses{};  // in the order of kExportedNames

  void* Address(const char* name) const {
    for (std::size_t i = 0; i < kExportedNames.size(); ++i)
      if (std::strcmp(kExportedNames[i], name) == 0) return addresses[i];
    ADD_FAILURE() << name << " is not an exported name";
    return nullptr;
  }
  template <typename Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Address(name));
  }

  VwGetRtnsFn getRtns = nullptr;
  VwGetInfoFn getInfo = nullptr;
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwSetUserFn setUser = nullptr;
  VwDoSpecialFn doSpecial = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
  VwGetDataFn getData = nullptr;
  VwSetDataFn setData = nullptr;
  void* soDummy = nullptr;

  // Looked up once per process; null with *error set when an export is missing.
  static const FilterExports* Get(std::string* error) {
    static std::string findError;
    static const std::unique_ptr<FilterExports> library = Find(&findError);
    if (!library && error != nullptr) *error = findError;
    return library.get();
  }

 private:
  static std::unique_ptr<FilterExports> Find(std::string* error) {
    const host::FilterLibrary& built = test::BuiltFilter();
    auto lib = std::make_unique<FilterExports>();
    for (std::size_t i = 0; i < kExportedNames.size(); ++i) {
      lib->addresses[i] = built.ExportedAddress(kExportedNames[i]);
      if (lib->addresses[i] == nullptr) {
        *error = built.path().string() + " does not export " + kExportedNames[i];
        return nullptr;
      }
    }
    lib->getRtns = lib->Function<VwGetRtnsFn>("VwGetRtns");
    lib->getInfo = lib->Function<VwGetInfoFn>("VwGetInfo");
    lib->allocProc = lib->Function<VwAllocProcFn>("VwAllocProc");
    lib->freeProc = lib->Function<VwFreeProcFn>("VwFreeProc");
    lib->localUp = lib->Function<VwLocalUpFn>("VwLocalUp");
    lib->localDown = lib->Function<VwLocalDownFn>("VwLocalDown");
    lib->setUser = lib->Function<VwSetUserFn>("VwSetUser");
    lib->doSpecial = lib->Function<VwDoSpecialFn>("VwDoSpecial");
    lib->setSoRtn = lib->Function<VwSetSoRtnFn>("VwSetSoRtn");
    lib->getData = lib->Function<VwGetDataFn>("VwGetData");
    lib->setData = lib->Function<VwSetDataFn>("VwSetData");
    lib->soDummy = lib->Address("SODummy");
    return lib;
  }
};

// The bytes of an instance that a test may look at. A host knows only the documented layout up to
// the self-reference. Under the address sanitizer malloc_usable_size gives the exact size the
// filter asked for, so the filter's own state past the documented part is covered too.
inline std::size_t InstanceBytes(const void* instance) {
#if defined(__SANITIZE_ADDRESS__)
  const std::size_t allocated = malloc_usable_size(const_cast<void*>(instance));
  return allocated > kInstanceSize ? allocated : kInstanceSize;
#else
  (void)instance;
  return kInstanceSize;
#endif
}

// Byte views of filter-owned records, read as a host would read documented offsets.
inline std::vector<unsigned char> Snapshot(const void* p, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return std::vector<unsigned char>(bytes, bytes + size);
}
inline std::vector<unsigned char> Snapshot(const void* instance) {
  return Snapshot(instance, InstanceBytes(instance));
}

template <typename T>
T ReadAt(const void* p, std::size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, sizeof v);
  return v;
}

template <typename T>
void WriteAt(void* p, std::size_t offset, T v) {
  std::memcpy(static_cast<unsigned char*>(p) + offset, &v, sizeof v);
}

// Stores v at offset of a snapshot, to build the bytes a call is expected to leave.
template <typename T>
void PatchAt(std::vector<unsigned char>& bytes, std::size_t offset, T v) {
  std::memcpy(bytes.data() + offset, &v, sizeof v);
}

inline std::size_t PositionOffset(int position) {
  return kRoutinesOffset + static_cast<std::size_t>(position) * sizeof(void*);
}
inline void* PositionAt(const void* instance, int position) {
  return ReadAt<void*>(instance, PositionOffset(position));
}

// Compares two byte images and names the differing offsets, so a stray write is located.
inline ::testing::AssertionResult SameBytes(const std::vector<unsigned char>& expected,
                                            const std::vector<unsigned char>& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
  std::string diffs;
  int count = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (++count <= 12)
      diffs += " @" + std::to_string(i) + " " + std::to_string(expected[i]) + "->" +
               std::to_string(actual[i]);
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " bytes differ:" << diffs;
}

// A fixture that loads the filter and hands out instances that are released at the end.
class InterfaceTest : public ::testing::Test {
 protected:
  struct InstanceDeleter {
    VwFreeProcFn freeProc;
    void operator()(void* p) const { freeProc(p); }
  };
  using InstancePtr = std::unique_ptr<void, InstanceDeleter>;

  void SetUp() override {
    std::string error;
    lib_ = FilterExports::Get(&error);
    ASSERT_NE(lib_, nullptr) << error;
  }

  InstancePtr NewInstance() const {
    void* p = lib_->allocProc();
    EXPECT_NE(p, nullptr);
    return InstancePtr(p, InstanceDeleter{lib_->freeProc});
  }

  const FilterExports& lib() const { return *lib_; }

 private:
  const FilterExports* lib_ = nullptr;
};

}  // namespace jw::interface_test
