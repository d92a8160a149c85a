// The renderers of the packaged formats (DOCX, ODT), which need libxml2 and libzip. The format
// registry makes them through these two functions, so that a build without those libraries (the
// WebAssembly module) links another definition of them in place of package_renderers.cpp.
#pragma once

#include <memory>
#include <ostream>

namespace jw::convert {

class Renderer;
struct RenderOptions;

std::unique_ptr<Renderer> MakeDocxRenderer(std::ostream& out, const RenderOptions& options);
std::unique_ptr<Renderer> MakeOdtRenderer(std::ostream& out, const RenderOptions& options);

}  // namespace jw::convert
