// The layout of one entry of the font table (block 1 of the font table stream).
#pragma once

#include <cstdint>

namespace jw {

inline constexpr int kFontEntrySize = 40;
inline constexpr int kFontCodeOffset = 4;
inline constexpr int kFontNameOffset = 9;
inline constexpr int kFontNameStored = 31;
inline constexpr int kFontNameReported = 30;  // the stored name's last byte is never reported
inline constexpr std::uint16_t kFontFamilyBase = 0x1000;  // reported family: base | code byte

}  // namespace jw
