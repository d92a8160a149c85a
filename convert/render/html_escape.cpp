/*
 * Escapes text for HTML and for quoted CSS strings. Both HTML routes take their entities from one
 * switch, so a single character and a whole string come out alike. The string functions go byte by
 * byte, which leaves UTF-8 intact: the bytes of a multi-byte sequence are all 0x80 or more and
 * match no escaped character.
 */
#include "convert/render/html_escape.h"

#include <fmt/format.h>

#include <algorithm>

#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

std::string_view Entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

}  // namespace

std::size_t EscapeHtmlCharacter(char32_t c, char* out) {
  // Tested before the cast, which keeps only the low byte: U+0126 would otherwise pass for '&'
  // (0x26).
  if (c < 0x80) {
    if (const std::string_view entity = Entity(static_cast<char>(c)); !entity.empty()) {
      std::copy(entity.begin(), entity.end(), out);
      return entity.size();
    }
  }
  return EncodeUtf8(out, c);
}

void AppendHtmlEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    if (const std::string_view entity = Entity(c); !entity.empty()) {
      out += entity;
    } else {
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
    // Unsigned, because where char is signed the bytes of UTF-8 sequences are negative and would
    // count as below 0x20.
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
