/*
 * Builds, for one code page, a list of its upper bytes sorted by character, and answers lookups
 * from it by binary search. Each code page's object is made once and then shared.
 */
#include "convert/render/ansi_fallback.h"

#include <algorithm>

#include "convert/render/latin_base_letter.h"
#include "convert/render/per_code_page.h"

namespace jw::convert {

const AnsiFallback& AnsiFallback::For(CodePage ansiPage) {
  static PerCodePage<AnsiFallback> fallbacks;
  return fallbacks.Get(ansiPage, [ansiPage] { return AnsiFallback(ansiPage); });
}

AnsiFallback::AnsiFallback(CodePage ansiPage) : codePage_(ansiPage) {
  const DecodingTable& table = DecodingTableOf(ansiPage);
  for (std::size_t byte = 0x80; byte < table.size(); ++byte) {
    // U+FFFD stands for a byte without a character; listing it would give that character a byte of
    // its own.
    if (table[byte] != 0xFFFD && !IsControl(table[byte]))
      bytes_.emplace_back(table[byte], static_cast<std::uint8_t>(byte));
  }
  // Stable, so that of two bytes of one character the first is kept.
  std::stable_sort(bytes_.begin(), bytes_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Nearest searches `bytes_`, so this must follow the sort. Index 0x71, for example, holds the
  // answer for U+00F1.
  for (std::size_t i = 0; i < nearestLow_.size(); ++i)
    nearestLow_[i] = Nearest(static_cast<char32_t>(0x80 + i));
}

std::uint8_t AnsiFallback::Nearest(char32_t c) const {
  const auto found =
      std::lower_bound(bytes_.begin(), bytes_.end(), c,
                       [](const auto& entry, char32_t key) { return entry.first < key; });
  if (found != bytes_.end() && found->first == c) return found->second;
  if (IsControl(c)) return '?';
  if (const auto base = LatinBaseLetter(c)) return static_cast<std::uint8_t>(*base);
  return '?';
}

}  // namespace jw::convert
