/*
 * Writes RTF control words and text so that they do not run together. Word() sets afterWord_, and
 * the next plain character first puts out the space that ends the control word. Raw() adds no
 * space, so what it is given must itself end a word before it.
 */
#include "convert/rtf_writer.h"

#include <fmt/format.h>

namespace jw::convert {
namespace {

// \u takes a signed 16-bit value; code points above it go as UTF-16 surrogates.
void PutUnicode(Output& out, char32_t c) {
  auto unit = [&out](std::uint32_t u) {
    out.Write(fmt::format("\\u{}?", u >= 0x8000 ? static_cast<std::int32_t>(u) - 0x10000
                                                : static_cast<std::int32_t>(u)));
  };
  // U+1F600 leaves v = 0xF600, so the units are 0xD83D and 0xDE00, written as -10179 and -8704.
  if (c > 0xFFFF && c <= 0x10FFFF) {
    const std::uint32_t v = c - 0x10000;
    unit(0xD800 + (v >> 10));
    unit(0xDC00 + (v & 0x3FF));
  } else {
    unit(c > 0xFFFF ? 0xFFFD : c);
  }
}

}  // namespace

void RtfWriter::Word(std::string_view word) {
  out_.Write(word);
  afterWord_ = true;
}

void RtfWriter::Word(std::string_view word, std::int64_t parameter) {
  out_.Write(fmt::format("{}{}", word, parameter));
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
  if (c == '\\' || c == '{' || c == '}') {
    Raw(fmt::format("\\{}", static_cast<char>(c)));
  } else if (inName && c == ';') {
    // A bare semicolon would end the name's entry in an RTF table.
    Raw("\\'3b");
  } else if (c >= 0x20 && c < 0x7F) {
    Delimit();
    out_.Put(static_cast<char>(c));
  } else {
    PutUnicode(out_, c);
    afterWord_ = false;
  }
}

}  // namespace jw::convert
