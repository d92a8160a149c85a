/*
 * Encodes code points as UTF-8 by splitting each into six-bit groups, highest first, behind a lead
 * byte that tells the length.
 */
#include "convert/utf8.h"

namespace jw::convert {

std::size_t EncodeUtf8(char* out, char32_t c) {
  // Replaced before the length is chosen, so a surrogate takes the three-byte path and comes out
  // as EF BF BD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  auto put = [out](std::size_t i, char32_t byte) { out[i] = static_cast<char>(byte); };
  if (c < 0x80) {
    put(0, c);
    return 1;
  }
  // U+00E9, for example, gives C3 A9.
  if (c < 0x800) {
    put(0, 0xC0 | (c >> 6));
    put(1, 0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    put(0, 0xE0 | (c >> 12));
    put(1, 0x80 | ((c >> 6) & 0x3F));
    put(2, 0x80 | (c & 0x3F));
    return 3;
  }
  put(0, 0xF0 | (c >> 18));
  put(1, 0x80 | ((c >> 12) & 0x3F));
  put(2, 0x80 | ((c >> 6) & 0x3F));
  put(3, 0x80 | (c & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[kMaxUtf8];
  out.append(bytes, EncodeUtf8(bytes, c));
}

std::string ToUtf8(std::u32string_view codePoints) {
  std::string utf8;
  for (const char32_t c : codePoints) AppendUtf8(utf8, c);
  return utf8;
}

}  // namespace jw::convert
