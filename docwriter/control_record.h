// Control records: the 4-byte entries of the record stream. Each record owns the next `param`
// bytes of the character stream (a long run owns `value` bytes instead) and may switch formatting,
// stand for a special character or change the paragraph format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "docwriter/byte_order.h"

namespace jw::docwriter {

inline constexpr size_t kRecordSize = 4;

struct ControlRecord {
  uint8_t type = 0;
  uint8_t param = 0;
  uint16_t value = 0;
  bool operator==(const ControlRecord&) const = default;
};

namespace record_type {
inline constexpr uint8_t kLongRun = 0;
inline constexpr uint8_t kBreakRequest = 14;
inline constexpr uint8_t kLineBreak = 16;
inline constexpr uint8_t kStreamMarker = 21;  // second record of every record stream
inline constexpr uint8_t kOptionalHyphen = 22;
inline constexpr uint8_t kPageBreak = 23;
inline constexpr uint8_t kNonBreakingSpace = 26;
inline constexpr uint8_t kBold = 34;
inline constexpr uint8_t kItalic = 35;
inline constexpr uint8_t kUnderline = 36;
inline constexpr uint8_t kFont = 37;
inline constexpr uint8_t kHeight = 38;
inline constexpr uint8_t kStrikeThrough = 39;
inline constexpr uint8_t kScript = 41;
inline constexpr uint8_t kTab = 42;
inline constexpr uint8_t kField = 48;
// Any type with bit 0x40 changes the paragraph format; this is the one written.
inline constexpr uint8_t kParagraphFormat = 0x40;
}  // namespace record_type

// Every record stream opens with three records: a long-run marker, the stream marker and the
// first paragraph format. A reader takes all three from the first record block.
inline constexpr size_t kOpeningRecords = 3;

inline constexpr uint8_t kLongRunMarker = 0xAA;
inline constexpr uint8_t kMaxShortRun = 0xFF;
inline constexpr uint16_t kMaxLongRun = 0xFFFF;

// Values of attribute records (bold, italic, underline, strike-through): 1 switches the attribute
// on. Since a second "on" toggles it off again, "off" is always written as 0, never as a repeat.
inline constexpr uint16_t kAttributeOn = 1;
inline constexpr uint16_t kAttributeOff = 0;
// Values of the script record.
inline constexpr uint16_t kSuperscript = 1;
inline constexpr uint16_t kSubscript = 2;
inline constexpr uint16_t kScriptOff = 0;
// A height record's value is five times the height in half-points.
inline constexpr uint16_t kHeightValueScale = 5;

// Values of a field record; the field's place in the text is the text code kFieldCode.
enum class Field : uint16_t { kNonBreakingHyphen = 2, kPageNumber = 4, kDate = 7 };

// Text codes with a meaning of their own.
inline constexpr uint8_t kFieldCode = 5;
inline constexpr uint8_t kParagraphEnd = 13;

// How many characters of the character stream the record owns.
uint32_t OwnedLength(const ControlRecord& record);

Bytes EncodeRecords(std::span<const ControlRecord> records);

}  // namespace jw::docwriter
