#include "convert/render/rtf_writer.h"

#include <charconv>
#include <iterator>

namespace jw::convert {

namespace {

// \u takes a signed 16-bit value.
char* Unit(char* out, std::uint32_t u) {
  *out++ = '\\';
  *out++ = 'u';
  const auto value =
      u >= 0x8000 ? static_cast<std::int32_t>(u) - 0x10000 : static_cast<std::int32_t>(u);
  return std::to_chars(out, out + 6, value).ptr;
}

// A letter or '?' as itself; any other byte as \'xx, which no control word runs into (a digit
// would lengthen the \uN before it).
char* FallbackByte(char* out, std::uint8_t byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '?') {
    *out = static_cast<char>(byte);
    return out + 1;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = '\'';
  out[2] = kHex[byte >> 4];
  out[3] = kHex[byte & 0xF];
  return out + 4;
}

}  // namespace

std::size_t RtfWriter::EscapedText(char32_t c, const AnsiFallback& fallback, char* out) {
  if (c == '\\' || c == '{' || c == '}') {
    out[0] = '\\';
    out[1] = static_cast<char>(c);
    return 2;
  }
  char* end = out;
  if (c > 0xFFFF && c <= 0x10FFFF) {
    // Beyond U+FFFF: a UTF-16 surrogate pair, which no ANSI code page has a byte for.
    const std::uint32_t v = c - 0x10000;
    end = FallbackByte(Unit(end, 0xD800 + (v >> 10)), '?');
    end = FallbackByte(Unit(end, 0xDC00 + (v & 0x3FF)), '?');
  } else {
    const char32_t bmp = c > 0xFFFF ? 0xFFFD : c;
    end = FallbackByte(Unit(end, bmp), fallback.NearestByte(bmp));
  }
  return static_cast<std::size_t>(end - out);
}

void RtfWriter::Word(std::string_view word) {
  out_.Write(word);
  afterWord_ = true;
}

void RtfWriter::Word(std::string_view word, std::int64_t parameter) {
  out_.Write(word);
  char digits[24];  // an int64 in decimal, with its sign
  const auto written = std::to_chars(std::begin(digits), std::end(digits), parameter);
  out_.Write(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
  afterWord_ = true;
}

void RtfWriter::Raw(std::string_view rtf) {
  out_.Write(rtf);
  afterWord_ = false;
}

void RtfWriter::Delimit() {
  if (afterWord_) out_.Put(' ');
  afterWord_ = false;
}

void RtfWriter::Text(char32_t c, bool inName) {
  if (inName && c == ';') {
    Raw("\\'3b");
  } else if (IsPlainText(c)) {
    Delimit();
    out_.Put(static_cast<char>(c));
  } else {
    char rtf[kMaxEscapedText];
    Raw(std::string_view(rtf, EscapedText(c, fallback_, rtf)));
  }
}

}  // namespace jw::convert
