/*
 * Finds the filter, opens it and gives callers its entry points once each is known to be there.
 * Load tries the paths from FilterSearchPath and passes the first that exists to LoadFrom, which
 * opens it, checks its exports and reads its routine table; Linked does the table step alone. A
 * FilterLibrary that holds a handle owns it, so its entry points must not be called after that
 * object, or the one it was moved into, is gone.
 */
#include "host/filter_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "host/error.h"

#ifndef JW_INSTALL_FULL_LIBDIR
#define JW_INSTALL_FULL_LIBDIR "/usr/local/lib"
#endif
#ifndef JW_INSTALL_LIBDIR
#define JW_INSTALL_LIBDIR "lib"
#endif

namespace jw::host {
namespace {

constexpr const char* kLibraryName = "libjwfilter.so";
// The table version this host states; the filter fills every slot up to 33 for it.
constexpr std::uint16_t kTableVersion = 30;

// Every export a conforming filter has; a missing one means the file is not our filter.
constexpr std::array<const char*, 21> kExports = {
    "SODummy",      "VwAllocProc",        "VwDoSpecial",     "VwFreeProc",
    "VwGetData",    "VwGetInfo",          "VwGetRtns",       "VwGetSectionDataFunc",
    "VwLocalDown",  "VwLocalUp",          "VwSetData",       "VwSetSectionDataFunc",
    "VwSetSoRtn",   "VwSetUser",          "VwStreamClose",   "VwStreamOpen",
    "VwStreamRead", "VwStreamReadRecord", "VwStreamSection", "VwStreamSeek",
    "VwStreamTell"};

// Asks the kernel for the running program's path, so the result does not depend on the working
// directory or argv[0]. An empty path means the link could not be read.
std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

// Nothing checks Fn against the slot: a wrong type compiles and breaks only when the entry point
// is called.
template <typename Fn>
Fn SlotAs(void* slot) {
  return reinterpret_cast<Fn>(slot);
}

// The entry points from the routine table the filter fills; every slot a host calls must be set.
FilterEntryPoints EntryPointsFromTable(VwGetRtnsFn getRtns, const std::filesystem::path& path) {
  // Zeroed first, so a slot the filter leaves alone reads as null and the loop below catches it.
  std::array<void*, JW_ROUTINE_TABLE_SLOTS> table{};
  getRtns(table.data(), kTableVersion);

  FilterEntryPoints e;
  e.streamOpen = SlotAs<VwStreamOpenFn>(table[JW_SLOT_STREAM_OPEN]);
  e.streamSection = SlotAs<VwStreamSectionFn>(table[JW_SLOT_STREAM_SECTION]);
  e.streamRead = SlotAs<VwStreamReadFn>(table[JW_SLOT_STREAM_READ]);
  e.streamTell = SlotAs<VwStreamTellFn>(table[JW_SLOT_STREAM_TELL]);
  e.streamSeek = SlotAs<VwStreamSeekFn>(table[JW_SLOT_STREAM_SEEK]);
  e.getInfo = SlotAs<VwGetInfoFn>(table[JW_SLOT_GET_INFO]);
  e.getData = SlotAs<VwGetDataFn>(table[JW_SLOT_GET_DATA]);
  e.setData = SlotAs<VwSetDataFn>(table[JW_SLOT_SET_DATA]);
  e.localUp = SlotAs<VwLocalUpFn>(table[JW_SLOT_LOCAL_UP]);
  e.localDown = SlotAs<VwLocalDownFn>(table[JW_SLOT_LOCAL_DOWN]);
  e.allocProc = SlotAs<VwAllocProcFn>(table[JW_SLOT_ALLOC_PROC]);
  e.freeProc = SlotAs<VwFreeProcFn>(table[JW_SLOT_FREE_PROC]);
  e.setUser = SlotAs<VwSetUserFn>(table[JW_SLOT_SET_USER]);
  e.setSoRtn = SlotAs<VwSetSoRtnFn>(table[JW_SLOT_SET_SO_RTN]);
  for (int slot = JW_SLOT_STREAM_OPEN; slot <= JW_SLOT_SET_SO_RTN; ++slot) {
    if (table[static_cast<std::size_t>(slot)] == nullptr)
      throw Error(ErrorCategory::kIo,
                  fmt::format("{}: the filter left slot {} of its routine table empty",
                              path.string(), slot));
  }
  return e;
}

}  // namespace

// With the fallback macros, a program in /opt/x/bin gets /opt/x/bin, /opt/x/lib and
// /usr/local/lib, each with the file name added. When the executable's path is unknown, only the
// last remains.
std::vector<std::filesystem::path> LibrarySearchPath(std::string_view fileName) {
  std::vector<std::filesystem::path> paths;
  if (const auto exeDir = ExecutableDir(); !exeDir.empty()) {
    paths.push_back(exeDir / fileName);
    paths.push_back((exeDir.parent_path() / JW_INSTALL_LIBDIR / fileName).lexically_normal());
  }
  const auto installed = std::filesystem::path(JW_INSTALL_FULL_LIBDIR) / fileName;
  // Paths are compared as text, which is why the one above is normalised. A program in
  // /usr/local/bin yields /usr/local/lib twice, and it is listed once.
  if (std::find(paths.begin(), paths.end(), installed) == paths.end()) paths.push_back(installed);
  return paths;
}

std::vector<std::filesystem::path> FilterSearchPath(
    const std::optional<std::filesystem::path>& explicitPath) {
  if (explicitPath) return {*explicitPath};
  std::vector<std::filesystem::path> paths;
  if (const char* env = std::getenv("JWFILTER_LIBRARY"); env != nullptr && *env != '\0')
    paths.emplace_back(env);
  // The installed library is tried once, also when $JWFILTER_LIBRARY names it.
  const auto installed = std::filesystem::path(JW_INSTALL_FULL_LIBDIR) / kLibraryName;
  for (auto& candidate : LibrarySearchPath(kLibraryName))
    if (candidate != installed || std::find(paths.begin(), paths.end(), installed) == paths.end())
      paths.push_back(std::move(candidate));
  return paths;
}

FilterLibrary FilterLibrary::Load(const std::optional<std::filesystem::path>& explicitPath) {
  const auto candidates = FilterSearchPath(explicitPath);
  std::string tried;
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as absent and the
    // search goes on.
    if (!std::filesystem::exists(candidate, ec)) {
      tried += fmt::format("\n  {}: no such file", candidate.string());
      continue;
    }
    // An existing file that will not load is reported as it is, rather than passed over for a
    // library further down the path that the user did not mean.
    return LoadFrom(candidate);
  }
  throw Error(ErrorCategory::kIo,
              fmt::format("cannot find the filter library {}; looked in:{}", kLibraryName, tried));
}

FilterLibrary FilterLibrary::LoadFrom(const std::filesystem::path& path) {
  // A bare name would make dlopen search the system's library path instead of this file.
  const std::filesystem::path target =
      path.has_parent_path() ? path : std::filesystem::path(".") / path;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call in the middle of
  // a document. RTLD_LOCAL keeps the filter's symbols from satisfying lookups of libraries loaded
  // later.
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw Error(ErrorCategory::kIo, fmt::format("{}: cannot load the filter library: {}",
                                                path.string(), why ? why : "unknown error"));
  }
  // From here on the handle must be closed on every failure.
  struct Closer {
    void* h;
    ~Closer() {
      if (h) dlclose(h);
    }
  } closer{handle};

  // Only presence matters here: the addresses are dropped, and the entry points come from the
  // table.
  for (const char* name : kExports) {
    if (dlsym(handle, name) == nullptr)
      throw Error(
          ErrorCategory::kIo,
          fmt::format("{}: not a jwfilter library: it does not export {}", path.string(), name));
  }
  auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
  const FilterEntryPoints entries = EntryPointsFromTable(getRtns, path);
  // Hands the handle over to the result. Otherwise Closer would unload the library on return and
  // leave the entry points dangling.
  closer.h = nullptr;
  return FilterLibrary(handle, path, entries);
}

FilterLibrary FilterLibrary::Linked(VwGetRtnsFn getRtns, std::filesystem::path name) {
  const FilterEntryPoints entries = EntryPointsFromTable(getRtns, name);
  // The null handle marks a filter with nothing to close and no exports to look up.
  return FilterLibrary(nullptr, std::move(name), entries);
}

// The source loses its handle and entry points, so the library is closed once and the moved-from
// object keeps no stale pointers.
FilterLibrary::FilterLibrary(FilterLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      entries_(std::exchange(other.entries_, {})) {}

FilterLibrary& FilterLibrary::operator=(FilterLibrary&& other) noexcept {
  // Assigning an object to itself would otherwise close the library it still needs.
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    entries_ = std::exchange(other.entries_, {});
  }
  return *this;
}

void* FilterLibrary::ExportedAddress(const char* name) const noexcept {
  // The handle is tested because dlsym on Linux takes null as RTLD_DEFAULT and would search the
  // whole program.
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

FilterLibrary::~FilterLibrary() {
  if (handle_) dlclose(handle_);
}

}  // namespace jw::host
