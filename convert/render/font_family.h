#pragma once

#include <string_view>

namespace jw::convert {

enum class GenericFamily { kUnknown, kSerif, kSansSerif, kMonospace };

// The documents' font codes name printer fonts, not families, so the family is guessed from the
// font's name (the usual names of DOS printer and screen fonts).
GenericFamily GuessGenericFamily(std::string_view fontName);

// The family class the office formats declare a font with (DOCX w:family, ODF
// style:font-family-generic); nullptr for kUnknown, which each says its own way.
const char* OfficeFamilyClass(GenericFamily family);

}  // namespace jw::convert
