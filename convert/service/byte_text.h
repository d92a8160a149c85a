// Text that may not be UTF-8 (file names are bytes), kept lossless in JSON and readable in a
// terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jw::convert {

bool IsValidUtf8(std::string_view text);
// "4c45" for "LE": lower-case hex, two digits a byte.
std::string HexBytes(std::string_view bytes);
// The bytes HexBytes() gave, or none when `hex` is not such a string.
std::optional<std::string> BytesFromHex(std::string_view hex);
// Control bytes (below 0x20, and 0x7F) as \xNN, so that a file name cannot move the cursor,
// break a line or ring the bell of the terminal it is printed on.
std::string EscapeControlBytes(std::string_view text);

}  // namespace jw::convert
