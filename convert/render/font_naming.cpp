/*
 * Converts the font-naming choice to and from its user-facing word, and applies that choice to a
 * single font name. Parsing and printing both walk two parallel arrays, so a choice and its word
 * share an index.
 */
#include "convert/render/font_naming.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace jw::convert {
namespace {

// Sized from kFontNamings, but a naming added there without a word here still compiles and gets an
// empty name.
constexpr std::array<std::string_view, kFontNamings.size()> kNames = {"modern", "stored"};

}  // namespace

std::optional<FontNaming> ParseFontNaming(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == lower) return kFontNamings[i];
  return std::nullopt;
}

std::string_view FontNamingName(FontNaming naming) {
  for (std::size_t i = 0; i < kFontNamings.size(); ++i)
    if (kFontNamings[i] == naming) return kNames[i];
  // Reached only by a value outside the enumerators.
  return kNames[0];
}

std::span<const std::string_view> FontNamingNames() { return kNames; }

std::string_view NamedFace(std::string_view fontName, const FontDeclaration& declared,
                           FontNaming naming) {
  if (naming == FontNaming::kStored || declared.standIn.empty()) return fontName;
  return declared.standIn;
}

}  // namespace jw::convert
