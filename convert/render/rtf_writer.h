// RTF's lexical layer: control words, which end at a space that is part of them, and text, which
// needs escapes for \ { } and \uN for everything outside printable ASCII. Each \uN is followed
// by the one character (\uc1) that readers which do not read \uN show instead: the nearest byte
// of the RTF's ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/render/ansi_fallback.h"
#include "convert/render/output.h"

namespace jw::convert {

class RtfWriter {
 public:
  // `fallback` is of the code page the RTF declares (\ansicpg).
  RtfWriter(Output& out, const AnsiFallback& fallback) : out_(out), fallback_(fallback) {}

  const AnsiFallback& fallback() const { return fallback_; }

  // `word` is the whole control word with its backslash and any parameter ("\\fs24").
  void Word(std::string_view word);
  void Word(std::string_view word, std::int64_t parameter);
  // Control symbols, group braces and newlines end a control word on their own.
  void Raw(std::string_view rtf);
  // Text characters; `inName` also escapes ';', which ends a font table name.
  void Text(char32_t c, bool inName = false);

  // The longest EscapedText: two \uN? units for a character beyond U+FFFF (each half stands
  // for nothing in an ANSI code page), longer than one \uN\'xx.
  static constexpr std::size_t kMaxEscapedText = 2 * 9;
  // The longest EscapedText of a character up to U+FFFF, which every code page's are:
  // \u-32768\'xx.
  static constexpr std::size_t kMaxEscapedBmpText = 2 + 6 + 4;
  // Writes a text character that is no printable ASCII, or is one of \ { }, as RTF to `out`;
  // returns how many bytes. None of these needs a delimiter after a control word.
  static std::size_t EscapedText(char32_t c, const AnsiFallback& fallback, char* out);
  static bool IsPlainText(char32_t c) {
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
  }

 private:
  void Delimit();

  Output& out_;
  const AnsiFallback& fallback_;
  bool afterWord_ = false;  // a control word was written that text would run into
};

}  // namespace jw::convert
