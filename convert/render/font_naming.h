// Which name the office formats (DOCX, ODT, RTF) give the text's font. Office programs render a
// face they do not have in their own default face, and ignore the class and pitch the file
// declares for it; the documents' printer faces are such faces nearly everywhere.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "convert/render/font_family.h"

namespace jw::convert {

enum class FontNaming {
  // The text names a modern face of the font's class in place of a face that systems of today
  // lack (FontDeclaration::standIn); the document's name stays in the file where the format has
  // a place for it beside the face.
  kModern,
  // The text names the document's fonts as they are.
  kStored,
};

inline constexpr std::array<FontNaming, 2> kFontNamings = {FontNaming::kModern,
                                                           FontNaming::kStored};

// "modern" or "stored", in any letter case.
std::optional<FontNaming> ParseFontNaming(std::string_view name);
std::string_view FontNamingName(FontNaming naming);
// In the order of kFontNamings, for a usage message listing the choices.
std::span<const std::string_view> FontNamingNames();

// The face the text names for the font `fontName`, whose declaration is `declared`: `fontName`
// itself, or with kModern its stand-in when systems of today lack it. A view of `fontName` or of
// a static string.
std::string_view NamedFace(std::string_view fontName, const FontDeclaration& declared,
                           FontNaming naming);

}  // namespace jw::convert
