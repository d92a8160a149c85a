// Loads libjwfilter.so and hands out its entry points, read from the routine table it fills.
#pragma once

#include <jwfilter/host_abi.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jw::host {

// The entry points a host calls per document, as the filter's routine table gives them.
struct FilterEntryPoints {
  VwStreamOpenFn streamOpen = nullptr;
  VwStreamSectionFn streamSection = nullptr;
  VwStreamReadFn streamRead = nullptr;
  VwStreamTellFn streamTell = nullptr;
  VwStreamSeekFn streamSeek = nullptr;
  VwGetInfoFn getInfo = nullptr;
  VwGetDataFn getData = nullptr;
  VwSetDataFn setData = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwSetUserFn setUser = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
};

// Where a library that ships with this project's programs is looked for, in order: the
// executable's directory (the build tree), <exe dir>/../<libdir> (the installation the program is
// in) and the installed libdir.
std::vector<std::filesystem::path> LibrarySearchPath(std::string_view fileName);

// Where to look for the library, in order: the explicit path alone when one is given; otherwise
// $JWFILTER_LIBRARY, the executable's directory, <exe dir>/../<libdir>, and the installed libdir.
std::vector<std::filesystem::path> FilterSearchPath(
    const std::optional<std::filesystem::path>& explicitPath);

class FilterLibrary {
 public:
  // Throws Error(kIo) naming every place tried, or the export or table slot that is missing.
  static FilterLibrary Load(const std::optional<std::filesystem::path>& explicitPath = {});
  static FilterLibrary LoadFrom(const std::filesystem::path& path);
  // A filter linked into the program itself (the WebAssembly module, which has no dlopen): its
  // entry points come from its VwGetRtns like a loaded one's. `name` stands for the path in
  // messages. Throws Error(kIo) for an empty table slot.
  static FilterLibrary Linked(VwGetRtnsFn getRtns, std::filesystem::path name);

  FilterLibrary(FilterLibrary&& other) noexcept;
  FilterLibrary& operator=(FilterLibrary&& other) noexcept;
  FilterLibrary(const FilterLibrary&) = delete;
  FilterLibrary& operator=(const FilterLibrary&) = delete;
  ~FilterLibrary();

  const FilterEntryPoints& entries() const noexcept { return entries_; }
  const std::filesystem::path& path() const noexcept { return path_; }
  // The address the library exports under `name`, or null: for hosts that check the routine
  // table against the exports, or call an entry point the table does not hold.
  void* ExportedAddress(const char* name) const noexcept;

 private:
  FilterLibrary(void* handle, std::filesystem::path path, const FilterEntryPoints& entries)
      : handle_(handle), path_(std::move(path)), entries_(entries) {}

  void* handle_ = nullptr;
  std::filesystem::path path_;
  FilterEntryPoints entries_;
};

}  // namespace jw::host
