// What an RTF reader that does not read \uN shows instead of a character: the nearest byte of
// the RTF's ANSI code page (its \ansicpg). That is the character's own byte where the code page
// has it, else the base letter of an accented Latin letter ("ő" as 'o' in Windows-1252), else
// '?'.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "convert/render/codepage.h"

namespace jw::convert {

class AnsiFallback {
 public:
  // The table of `ansiPage`, built from its decoding table on first use; throws as
  // DecodingTableOf does.
  static const AnsiFallback& For(CodePage ansiPage);

  explicit AnsiFallback(CodePage ansiPage);

  CodePage codePage() const { return codePage_; }
  // A byte of the code page: printable ASCII for itself, '?' for a control character.
  std::uint8_t NearestByte(char32_t c) const {
    if (c < 0x80) return IsControl(c) ? '?' : static_cast<std::uint8_t>(c);
    if (c < kNearEnd) return nearestLow_[c - 0x80];
    return Nearest(c);
  }

 private:
  // Below U+0800 the answers are a table of their own: the letters of the European, Greek,
  // Cyrillic, Hebrew and Arabic code pages, which such a document's text is mostly made of.
  static constexpr char32_t kNearEnd = 0x800;

  std::uint8_t Nearest(char32_t c) const;

  CodePage codePage_;
  std::vector<std::pair<char32_t, std::uint8_t>> bytes_;  // of 128..255, by code point
  std::array<std::uint8_t, kNearEnd - 0x80> nearestLow_{};
};

}  // namespace jw::convert
