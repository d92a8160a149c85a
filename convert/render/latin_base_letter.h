// The base letter of an accented Latin letter: what is left of "ő" without its accent, 'o'.
#pragma once

#include <optional>

namespace jw::convert {

// The ASCII letter an accented Latin letter decomposes to; none for any other character.
std::optional<char> LatinBaseLetter(char32_t c);

}  // namespace jw::convert
