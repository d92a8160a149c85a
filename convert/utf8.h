#pragma once

#include <string>
#include <string_view>

namespace jw::convert {

// Code points that are no Unicode scalar value (surrogates, beyond U+10FFFF) become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);
std::string ToUtf8(std::u32string_view codePoints);

}  // namespace jw::convert
