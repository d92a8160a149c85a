#include "convert/render/rtf_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <iterator>

namespace jw::convert {

std::size_t RtfWriter::EscapedText(char32_t c, char* out) {
  if (c == '\\' || c == '{' || c == '}') {
    out[0] = '\\';
    out[1] = static_cast<char>(c);
    return 2;
  }
  // \u takes a signed 16-bit value; code points above it go as UTF-16 surrogates.
  char* end = out;
  auto unit = [&end](std::uint32_t u) {
    end = fmt::format_to(
        end, "\\u{}?",
        u >= 0x8000 ? static_cast<std::int32_t>(u) - 0x10000 : static_cast<std::int32_t>(u));
  };
  if (c > 0xFFFF && c <= 0x10FFFF) {
    const std::uint32_t v = c - 0x10000;
    unit(0xD800 + (v >> 10));
    unit(0xDC00 + (v & 0x3FF));
  } else {
    unit(c > 0xFFFF ? 0xFFFD : c);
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
    Raw(std::string_view(rtf, EscapedText(c, rtf)));
  }
}

}  // namespace jw::convert
