// Code pages of DOS-era documents: bytes 128..255 to Unicode. Bytes 0..127 are the documents'
// ASCII in every one of them, whatever iconv makes of them (DOS 864 has its own percent sign).
// The code pages are the rows of codepage_registry.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/render/codepage_registry.h"

namespace jw::convert {

inline constexpr std::size_t kCodePageCount = kCodePageRegistry.size();

// One row of the registry; as cheap to copy as a number.
class CodePage {
 public:
  // The code page numbered `number`; a compile-time error for a number the registry lacks.
  static consteval CodePage Of(std::uint16_t number) {
    const auto page = FromNumber(number);
    if (!page) throw "not a code page of the registry";
    return *page;
  }
  // The code page of a number as number() gives it (from a worker's message or the package
  // module's options); none for another number.
  static constexpr std::optional<CodePage> FromNumber(std::uint64_t number) {
    for (std::size_t i = 0; i < kCodePageCount; ++i) {
      if (kCodePageRegistry[i].number == number) return CodePage(i);
    }
    return std::nullopt;
  }
  static constexpr std::array<CodePage, kCodePageCount> All() {
    std::array<CodePage, kCodePageCount> all{};
    for (std::size_t i = 0; i < kCodePageCount; ++i) all[i] = CodePage(i);
    return all;
  }

  constexpr CodePage() = default;  // the registry's first row, the default
  constexpr const CodePageEntry& entry() const { return kCodePageRegistry[index_]; }
  constexpr std::uint16_t number() const { return entry().number; }
  constexpr std::string_view name() const { return entry().name; }
  // Its place in the registry, for tables kept per code page.
  constexpr std::size_t index() const { return index_; }
  // The Windows code page of the same languages (see CodePageEntry::windowsPage).
  constexpr CodePage windowsPage() const { return *FromNumber(entry().windowsPage); }

  constexpr auto operator<=>(const CodePage&) const = default;

 private:
  explicit constexpr CodePage(std::size_t index) : index_(static_cast<std::uint8_t>(index)) {}

  std::uint8_t index_ = 0;
};

// Every code page, in the registry's order.
inline constexpr std::array<CodePage, kCodePageCount> kCodePages = CodePage::All();

static_assert(CodePage().number() == 437);
static_assert(kCodePageCount <= 256);
static_assert(
    [] {
      for (const CodePage page : kCodePages) {
        const auto windows = CodePage::FromNumber(page.entry().windowsPage);
        if (!windows || windows->entry().windowsPage != windows->number()) return false;
      }
      return true;
    }(),
    "each code page's Windows page is a row of the registry that is its own Windows page");

// The character of each byte; undefined bytes give U+FFFD.
using DecodingTable = std::array<char32_t, 256>;

// Built on first use of the code page, once, however many threads ask. Throws host::Error
// (ErrorCategory::kIo) when the code page cannot be read on this system: iconv cannot open it.
const DecodingTable& DecodingTableOf(CodePage codePage);

inline char32_t ToUnicode(CodePage codePage, std::uint8_t byte) {
  return DecodingTableOf(codePage)[byte];
}

// The code page of a canonical name or an alias of the registry, in any letter case.
std::optional<CodePage> ParseCodePage(std::string_view name);

// One canonical name per code page, in the registry's order, for a usage message or an error
// listing the choices.
std::span<const std::string_view> CodePageNames();

constexpr std::string_view CodePageName(CodePage codePage) { return codePage.name(); }

// C0 and C1 controls and DEL: no text format shows them, so the renderers drop them.
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A font name as the filter passes it (bytes of the code page), without its control characters.
std::u32string DecodeFontName(CodePage codePage, std::string_view bytes);

}  // namespace jw::convert
