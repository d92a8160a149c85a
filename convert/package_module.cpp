// libjwconvert-packages.so: the DOCX and ODT renderers, for jwconvert_package_loader.
#include "convert/package_renderers.h"

extern "C" [[gnu::visibility("default")]] jw::convert::Renderer* jw_make_package_renderer(
    jw::convert::Format format, std::ostream& out, const jw::convert::RenderOptions& options) {
  return jw::convert::MakePackageRenderer(format, out, options).release();
}

// The loader takes the entry by name; this checks that it has the loader's type.
[[maybe_unused]] static constexpr jw::convert::PackageRendererEntry kEntryType =
    &jw_make_package_renderer;
