#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "convert/package_renderers.h"
#include "host/error.h"

#ifndef JW_INSTALL_FULL_LIBDIR
#define JW_INSTALL_FULL_LIBDIR "/usr/local/lib"
#endif
#ifndef JW_INSTALL_LIBDIR
#define JW_INSTALL_LIBDIR "lib"
#endif

namespace jw::convert {
namespace {

namespace fs = std::filesystem;

// Where the module is looked for: next to the program (the build tree), in the library
// directory of the installation the program is in, and in the configured one.
std::vector<fs::path> ModuleSearchPath() {
  std::vector<fs::path> paths;
  std::error_code ec;
  if (const auto exe = fs::read_symlink("/proc/self/exe", ec); !ec) {
    paths.push_back(exe.parent_path() / kPackageModuleName);
    paths.push_back((exe.parent_path().parent_path() / JW_INSTALL_LIBDIR / kPackageModuleName)
                        .lexically_normal());
  }
  paths.push_back(fs::path(JW_INSTALL_FULL_LIBDIR) / kPackageModuleName);
  return paths;
}

struct LoadedModule {
  PackageRendererEntry entry = nullptr;
  std::string failure;  // why there is no entry
};

LoadedModule Load() {
  LoadedModule module;
  std::string tried;
  for (const fs::path& candidate : ModuleSearchPath()) {
    std::error_code ec;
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
  return std::unique_ptr<Renderer>(module.entry(format, out, options));
}

}  // namespace jw::convert
