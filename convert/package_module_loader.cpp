/*
 * Finds the package renderers' shared library at run time and makes renderers through the one
 * function it exports. The candidates are tried in search order and the first that loads and has
 * the entry wins; the reason for each miss is gathered into one message. The search runs once per
 * process and its outcome is kept, so after a failure every later request throws the same message
 * without looking again.
 */
#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "convert/package_renderers.h"
#include "host/error.h"
#include "host/filter_library.h"

namespace jw::convert {
namespace {

namespace fs = std::filesystem;

struct LoadedModule {
  PackageRendererEntry entry = nullptr;
  std::string failure;  // why there is no entry
};

LoadedModule Load() {
  LoadedModule module;
  std::string tried;
  for (const fs::path& candidate : host::LibrarySearchPath(kPackageModuleName)) {
    std::error_code ec;
    // With `ec` a path that cannot be examined counts as not found instead of throwing.
    if (!fs::exists(candidate, ec)) {
      tried += fmt::format("\n  {}: not found", candidate.string());
      continue;
    }
    // Kept loaded for the life of the process: renderers it made may still be in use.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      tried += fmt::format("\n  {}: {}", candidate.string(), ::dlerror());
      continue;
    }
    if (void* entry = ::dlsym(handle, kPackageModuleEntry); entry != nullptr) {
      module.entry = reinterpret_cast<PackageRendererEntry>(entry);
      return module;
    }
    tried += fmt::format("\n  {}: has no {}", candidate.string(), kPackageModuleEntry);
    ::dlclose(handle);
  }
  module.failure =
      fmt::format("cannot load {}, which writes DOCX and ODT; tried:{}", kPackageModuleName, tried);
  return module;
}

}  // namespace

std::unique_ptr<Renderer> MakePackageRenderer(Format format, std::ostream& out,
                                              const RenderOptions& options) {
  static const LoadedModule module = Load();
  if (module.entry == nullptr) throw host::Error(host::ErrorCategory::kIo, module.failure);
  // The entry hands over a raw pointer that it has released; ownership is taken up here.
  return std::unique_ptr<Renderer>(module.entry(format, out, options));
}

}  // namespace jw::convert
