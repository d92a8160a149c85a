#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "convert/package/module_package_renderer.h"
#include "convert/package/package_module_interface.h"
#include "convert/package/package_renderers.h"
#include "host/error.h"
#include "host/filter_library.h"

namespace jw::convert {
namespace {

namespace fs = std::filesystem;

struct LoadedModule {
  const jw_package_functions* functions = nullptr;
  std::string failure;  // why there are none
};

LoadedModule Load() {
  LoadedModule module;
  std::string tried;
  for (const fs::path& candidate : host::LibrarySearchPath(kPackageModuleName)) {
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
    void* entry = ::dlsym(handle, JW_PACKAGE_MODULE_ENTRY);
    if (entry == nullptr) {
      tried += fmt::format("\n  {}: has no {}", candidate.string(), JW_PACKAGE_MODULE_ENTRY);
    } else if (const jw_package_functions* functions =
                   reinterpret_cast<jw_package_module_entry>(entry)();
               functions->version != JW_PACKAGE_MODULE_VERSION) {
      tried += fmt::format("\n  {}: has interface version {}, not {}", candidate.string(),
                           functions->version, JW_PACKAGE_MODULE_VERSION);
    } else if (functions->event_list != package_abi::EventListDigest()) {
      tried += fmt::format("\n  {}: was built with another list of events", candidate.string());
    } else {
      module.functions = functions;
      return module;
    }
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
  if (module.functions == nullptr) throw host::Error(host::ErrorCategory::kIo, module.failure);
  return std::make_unique<ModulePackageRenderer>(*module.functions, format, out, options);
}

}  // namespace jw::convert
