/*
 * Makes the DOCX and ODT renderers and returns them as the base type, so that callers need not
 * include the concrete classes.
 */
#include "convert/package_renderers.h"

#include "convert/docx_renderer.h"
#include "convert/odt_renderer.h"

namespace jw::convert {

std::unique_ptr<Renderer> MakeDocxRenderer(std::ostream& out, const RenderOptions& options) {
  return std::make_unique<DocxRenderer>(out, options);
}

std::unique_ptr<Renderer> MakeOdtRenderer(std::ostream& out, const RenderOptions& options) {
  return std::make_unique<OdtRenderer>(out, options);
}

}  // namespace jw::convert
