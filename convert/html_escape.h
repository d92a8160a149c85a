#pragma once

#include <string>
#include <string_view>

namespace jw::convert {

// Escapes & < > " ' so the result is safe both as element text and inside a quoted attribute.
void AppendHtmlEscaped(std::string& out, std::string_view utf8);
std::string HtmlEscaped(std::string_view utf8);

// The body of a single-quoted CSS string.
std::string CssStringEscaped(std::string_view utf8);

}  // namespace jw::convert
