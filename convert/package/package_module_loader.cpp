/*
 * Searches the library path for the renderer module, checks that it fits this program and makes
 * renderers through its function table. The outcome of a finished search, table or failure text,
 * is kept and shared by later calls of both public functions. Preparing only reports whether there
 * is a table; making a renderer throws the recorded text.
 */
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
  // One line, "tried A: why; B: why": messages are printed with their control bytes escaped.
  std::string tried;
  const auto note = [&tried](const fs::path& candidate, std::string_view why) {
    tried += fmt::format("{}{}: {}", tried.empty() ? " " : "; ", candidate.string(), why);
  };
  for (const fs::path& candidate : host::LibrarySearchPath(kPackageModuleName)) {
    std::error_code ec;
    // With ec a path that cannot be examined does not throw: it counts as not found and the search
    // goes on.
    if (!fs::exists(candidate, ec)) {
      note(candidate, "not found");
      continue;
    }
    // Kept loaded for the life of the process: renderers it made may still be in use.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      note(candidate, ::dlerror());
      continue;
    }
    void* entry = ::dlsym(handle, JW_PACKAGE_MODULE_ENTRY);
    // The version is compared before event_list is read, since the table's layout is only agreed
    // once versions match. A candidate failing any check is closed and the next tried.
    if (entry == nullptr) {
      note(candidate, fmt::format("has no {}", JW_PACKAGE_MODULE_ENTRY));
    } else if (const jw_package_functions* functions =
                   reinterpret_cast<jw_package_module_entry>(entry)();
               functions->version != JW_PACKAGE_MODULE_VERSION) {
      note(candidate, fmt::format("has interface version {}, not {}", functions->version,
                                  JW_PACKAGE_MODULE_VERSION));
    } else if (functions->event_list != package_abi::EventListDigest()) {
      note(candidate, "was built with another list of events");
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

const LoadedModule& Module() {
  // Threads racing here wait for one Load. A failed search is kept too, so it is not repeated;
  // only when Load throws does the next call search again.
  static const LoadedModule module = Load();
  return module;
}

}  // namespace

bool PreparePackageRenderers() noexcept {
  try {
    return Module().functions != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<Renderer> MakePackageRenderer(Format format, std::ostream& out,
                                              const RenderOptions& options) {
  const LoadedModule& module = Module();
  if (module.functions == nullptr) throw host::Error(host::ErrorCategory::kIo, module.failure);
  return std::make_unique<ModulePackageRenderer>(*module.functions, format, out, options);
}

}  // namespace jw::convert
