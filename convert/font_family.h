#pragma once

#include <string_view>

namespace jw::convert {

enum class GenericFamily { kUnknown, kSerif, kSansSerif, kMonospace };

// The documents' font codes name printer fonts, not families, so the family is guessed from the
// font's name (the usual names of DOS printer and screen fonts).
GenericFamily GuessGenericFamily(std::string_view fontName);

}  // namespace jw::convert
