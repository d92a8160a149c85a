/*
 * Constructs the renderers directly, so there is nothing to prepare beforehand; any format other
 * than kOdt gets the DOCX renderer.
 */
#include "convert/package/package_renderers.h"

#include "convert/package/docx_renderer.h"
#include "convert/package/odt_renderer.h"

namespace jw::convert {

std::unique_ptr<Renderer> MakePackageRenderer(Format format, std::ostream& out,
                                              const RenderOptions& options) {
  if (format == Format::kOdt) return std::make_unique<OdtRenderer>(out, options);
  return std::make_unique<DocxRenderer>(out, options);
}

bool PreparePackageRenderers() noexcept { return true; }

}  // namespace jw::convert
