#pragma once

#include <string>

namespace jw::convert {

// Code points that are no Unicode scalar value (surrogates, beyond U+10FFFF) become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace jw::convert
