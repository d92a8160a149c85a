#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jw::convert {

inline constexpr std::size_t kMaxUtf8 = 4;

// Writes the code point's UTF-8 bytes (at most kMaxUtf8) to `out` and returns how many. Code
// points that are no Unicode scalar value (surrogates, beyond U+10FFFF) become U+FFFD.
std::size_t EncodeUtf8(char* out, char32_t codePoint);
void AppendUtf8(std::string& out, char32_t codePoint);
std::string ToUtf8(std::u32string_view codePoints);
// Text from outside (a file name): each byte that does not begin a well-formed sequence becomes
// U+FFFD, so that nothing is dropped unseen.
std::u32string FromUtf8(std::string_view utf8);

}  // namespace jw::convert
