// Bytes 128..255 of a code page as iconv decodes them, one byte at a time. The program reads
// them at run time and the build runs the same code to generate the tables of the WebAssembly
// module, whose C library lacks most DOS code pages; so both decode alike.
#pragma once

#include <array>
#include <string_view>

namespace jw::convert {

// Code point of byte 128 + i; U+FFFD where the code page defines no character.
using UpperHalf = std::array<char32_t, 128>;

// Throws std::runtime_error, naming the code page and iconv's reason, when iconv cannot open it.
UpperHalf DecodeUpperHalfWithIconv(std::string_view iconvName);

}  // namespace jw::convert
