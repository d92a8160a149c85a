// The module has no libxml2 or libzip, so it writes no DOCX or ODT; the page offers neither, and
// a request for one is refused rather than answered with a broken package.
#include <memory>

#include "convert/package/package_renderers.h"
#include "convert/render/renderer.h"
#include "host/error.h"

namespace jw::convert {
namespace {

[[noreturn]] void Absent(const char* format) {
  throw host::Error(host::ErrorCategory::kIo,
                    std::string(format) + " is not written by the browser build");
}

}  // namespace

std::unique_ptr<Renderer> MakePackageRenderer(Format format, std::ostream&, const RenderOptions&) {
  Absent(format == Format::kOdt ? "ODT" : "DOCX");
}

}  // namespace jw::convert
