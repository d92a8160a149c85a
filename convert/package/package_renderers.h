// The packaged formats (DOCX, ODT) are deflated with ISA-L and zlib, and loading those with the
// renderers' code costs more than converting a page of text. So the
// format registry reaches their renderers through this one function, and a program links one of
// two definitions of it: jwconvert_packages makes them directly; jwconvert_package_loader loads
// them from the module libjwconvert-packages.so on first use, so that a program converting to
// text never loads those libraries, and reaches them through the module's C table
// (package_module_interface.h), since jwconvert and the module each have their own C++ runtime.
// The WebAssembly module builds the renderers directly too, with deflaters of its own.
#pragma once

#include <memory>
#include <ostream>

#include "convert/render/format_registry.h"
#include "convert/render/renderer.h"

namespace jw::convert {

// `format` is kDocx or kOdt. Throws host::Error(kIo) when the renderer cannot be made (its
// temporary files, or the module that holds it).
std::unique_ptr<Renderer> MakePackageRenderer(Format format, std::ostream& out,
                                              const RenderOptions& options);

// Makes the renderers ready before the first document where that costs anything (loading the
// module): jwconvert calls it before it starts its workers, which then share the one loaded
// module instead of each loading it, under its memory bound. False when they cannot be made;
// MakePackageRenderer then says why, for each document.
bool PreparePackageRenderers() noexcept;

// The module jwconvert_package_loader loads; its entry is in package_module_interface.h.
inline constexpr const char* kPackageModuleName = "libjwconvert-packages.so";

}  // namespace jw::convert
