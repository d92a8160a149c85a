#pragma once

#include <string>
#include <string_view>

namespace jw::convert {

// Code points that are no Unicode scalar value (surrogates, beyond U+10FFFF) become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);
std::string ToUtf8(std::u32string_view codePoints);
// Text from outside (a file name): each byte that does not begin a well-formed sequence becomes
// U+FFFD, so that nothing is dropped unseen.
std::u32string FromUtf8(std::string_view utf8);

}  // namespace jw::convert
