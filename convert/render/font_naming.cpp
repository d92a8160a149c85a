#include "convert/render/font_naming.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "convert/render/font_family.h"

namespace jw::convert {
namespace {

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
  return kNames[0];
}

std::span<const std::string_view> FontNamingNames() { return kNames; }

std::string_view NamedFace(std::string_view fontName, FontNaming naming) {
  if (naming == FontNaming::kStored) return fontName;
  const std::string_view standIn = DeclarationOf(fontName).standIn;
  return standIn.empty() ? fontName : standIn;
}

}  // namespace jw::convert
