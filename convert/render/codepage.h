// Code pages of DOS-era documents: bytes 128..255 to Unicode. Bytes 0..127 are ASCII in all of
// them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jw::convert {

enum class CodePage : std::uint16_t {
  k437 = 437,      // IBM PC, the default of the DOS programs that wrote these documents
  k850 = 850,      // DOS Latin-1
  k1252 = 1252,    // Windows Western
  kLatin1 = 28591  // ISO-8859-1
};

// Every code page, in the order of CodePageNames().
inline constexpr std::array<CodePage, 4> kCodePages = {CodePage::k437, CodePage::k850,
                                                       CodePage::k1252, CodePage::kLatin1};

// Undefined bytes (five in 1252) give U+FFFD.
char32_t ToUnicode(CodePage codePage, std::uint8_t byte);

// Accepts "437", "cp437", "850", "cp850", "1252", "cp1252", "windows-1252", "latin1",
// "iso-8859-1" and "iso8859-1", in any letter case.
std::optional<CodePage> ParseCodePage(std::string_view name);

// One canonical name per code page, for a usage message or an error listing the choices.
std::span<const std::string_view> CodePageNames();

std::string_view CodePageName(CodePage codePage);

// C0 and C1 controls and DEL: no text format shows them, so the renderers drop them.
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A font name as the filter passes it (bytes of the code page), without its control characters.
std::u32string DecodeFontName(CodePage codePage, std::string_view bytes);

}  // namespace jw::convert
