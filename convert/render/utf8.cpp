/*
 * Converts between code points and UTF-8, putting U+FFFD in place of whatever is no valid
 * character, so that bad input never stops a conversion. Encoding builds on EncodeUtf8; FromUtf8
 * checks each sequence as it decodes it.
 */
#include "convert/render/utf8.h"

namespace jw::convert {

// `out` needs room for up to four bytes, and no terminating zero is written.
std::size_t EncodeUtf8(char* out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  auto put = [out](std::size_t i, char32_t byte) { out[i] = static_cast<char>(byte); };
  if (c < 0x80) {
    put(0, c);
    return 1;
  }
  // U+00E9 becomes 0xC3 0xA9: its top bits, 3, go in the lead and its low six, 0x29, in the second
  // byte.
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

std::u32string FromUtf8(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards only values past U+10FFFF, so
    // they get 0, as stray continuation bytes do.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    // A sequence cut off by the end of the input fails here, before any byte past the end is read.
    bool ok = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters either.
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (ok && (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    out.push_back(ok ? c : char32_t{0xFFFD});
    // A bad sequence costs one byte, so valid text right behind it survives: 0xE2 0x41 gives
    // U+FFFD and then A.
    i += ok ? length : 1;
  }
  return out;
}

}  // namespace jw::convert
