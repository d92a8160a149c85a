/*
 * Escapes UTF-8 text byte by byte for HTML and for CSS strings; bytes from 0x80 up pass unchanged,
 * so multi-byte characters stay whole.
 */
#include "convert/html_escape.h"

#include <fmt/format.h>

namespace jw::convert {

void AppendHtmlEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string HtmlEscaped(std::string_view utf8) {
  std::string out;
  AppendHtmlEscaped(out, utf8);
  return out;
}

std::string CssStringEscaped(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    // Plain char may be signed, and bytes above 0x7F would then test as below 0x20. A newline
    // becomes a backslash, "a" and a space.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20 || byte == 0x7F) {
      // A hex escape ends at the space that follows it.
      out += fmt::format("\\{:x} ", byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace jw::convert
