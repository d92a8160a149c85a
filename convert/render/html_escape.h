#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jw::convert {

inline constexpr std::size_t kMaxHtmlCharacter = 6;  // "&quot;"

// Writes one character as HTML text, UTF-8 and escaped like AppendHtmlEscaped, to `out` (room
// for kMaxHtmlCharacter bytes); returns how many bytes.
std::size_t EscapeHtmlCharacter(char32_t c, char* out);

// Escapes & < > " ' so the result is safe both as element text and inside a quoted attribute.
void AppendHtmlEscaped(std::string& out, std::string_view utf8);
std::string HtmlEscaped(std::string_view utf8);

// The body of a single-quoted CSS string.
std::string CssStringEscaped(std::string_view utf8);

}  // namespace jw::convert
