// Code page 437, the character set of the documents' text.
#pragma once

#include <cstdint>
#include <optional>

namespace jw::docwriter {

// The code page 437 byte for a Unicode code point, if the code page has the character.
std::optional<uint8_t> ToCodePage437(char32_t codePoint);

}  // namespace jw::docwriter
