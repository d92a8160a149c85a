/*
 * Maps ASCII to itself and finds other characters by a linear search of a table in byte order, so
 * an entry's place is its meaning.
 */
#include "docwriter/code_page.h"

#include <array>

namespace jw::docwriter {

namespace {

// Bytes 0x80 to 0xFF.
constexpr std::array<char32_t, 128> kUpperHalf = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',      U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä',
    U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û',      U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥',
    U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ',      U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼',
    U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤',      U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗',
    U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├',      U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩',
    U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥',      U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘',
    U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',      U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ',
    U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡',      U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',
    U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

}  // namespace

std::optional<uint8_t> ToCodePage437(char32_t codePoint) {
  // Control codes pass through too, so 13 stays the paragraph end.
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  for (size_t i = 0; i < kUpperHalf.size(); ++i) {
    // U+00E9 stands at index 2 and gives 0x82. Only exact code points match; a character without
    // an entry yields nullopt rather than a similar one.
    if (kUpperHalf[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace jw::docwriter
