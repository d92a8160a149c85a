/*
 * Turns code page names into code pages, and code pages into tables of 256 characters. A table is
 * built on first use, from ASCII and a loaded upper half, and then shared by every caller, font
 * name decoding included.
 */
#include "convert/render/codepage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

#include "convert/render/codepage_source.h"
#include "convert/render/per_code_page.h"
#include "host/error.h"

namespace jw::convert {
namespace {

constexpr std::array<std::string_view, kCodePageCount> kCanonicalNames = [] {
  std::array<std::string_view, kCodePageCount> names{};
  for (std::size_t i = 0; i < kCodePageCount; ++i) names[i] = kCodePageRegistry[i].name;
  return names;
}();

// Matches whole words of a space-separated list: in "ab cd", "cd" is compared after "ab" and its
// space are dropped, and "c" matches nothing.
bool IsAlias(std::string_view aliases, std::string_view name) {
  while (!aliases.empty()) {
    const std::size_t space = aliases.find(' ');
    if (aliases.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    aliases.remove_prefix(space + 1);
  }
  return false;
}

DecodingTable BuildDecodingTable(CodePage codePage) {
  UpperHalf upper;
  try {
    upper = LoadUpperHalf(codePage.entry());
  } catch (const std::exception& e) {
    // Whatever the loader throws becomes one error type that names the code page.
    throw host::Error(
        host::ErrorCategory::kIo,
        fmt::format("code page {} cannot be read on this system: {}", codePage.name(), e.what()));
  }
  DecodingTable table{};
  for (std::size_t byte = 0; byte < 0x80; ++byte) table[byte] = static_cast<char32_t>(byte);
  std::copy(upper.begin(), upper.end(), table.begin() + 0x80);
  return table;
}

}  // namespace

const DecodingTable& DecodingTableOf(CodePage codePage) {
  static PerCodePage<DecodingTable> tables;
  return tables.Get(codePage, [codePage] { return BuildDecodingTable(codePage); });
}

std::u32string DecodeFontName(CodePage codePage, std::string_view bytes) {
  const DecodingTable& table = DecodingTableOf(codePage);
  std::u32string name;
  for (const char byte : bytes) {
    // char may be signed, so without the cast a byte such as 0xE9 could become a huge index.
    const char32_t c = table[static_cast<std::uint8_t>(byte)];
    if (!IsControl(c)) name.push_back(c);
  }
  return name;
}

std::optional<CodePage> ParseCodePage(std::string_view name) {
  // Only the wanted name is lowercased, so a registry name or alias with a capital letter would
  // never match.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const CodePage page : kCodePages) {
    if (page.name() == lower || IsAlias(page.entry().aliases, lower)) return page;
  }
  return std::nullopt;
}

std::span<const std::string_view> CodePageNames() { return kCanonicalNames; }

}  // namespace jw::convert
