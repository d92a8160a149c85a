// The 4-byte control records of the record stream.
#pragma once

#include <cstdint>

namespace jw {

inline constexpr int kControlRecordSize = 4;
inline constexpr std::uint16_t kNoRecordLeft = 0xFFFE;     // the record block is used up
inline constexpr std::uint16_t kRecordDataEnded = 0xFFFF;  // the block's data ended early

// Offsets in a text/record block index entry (10 bytes each).
inline constexpr int kIndexEntrySize = 10;
inline constexpr int kIndexBlockNumberOffset = 0;
inline constexpr int kIndexRecordCountOffset = 4;

// Offsets in the text header block.
inline constexpr int kTextHeaderTextIndexOffset = 2;
inline constexpr int kTextHeaderTextCountOffset = 4;
inline constexpr int kTextHeaderRecordIndexOffset = 6;
inline constexpr int kTextHeaderRecordCountOffset = 8;

struct ControlRecord {
  std::uint16_t type;  // byte as read, or kNoRecordLeft / kRecordDataEnded
  std::uint8_t param;  // length of the record's run (a marker in a type-0 record)
  std::uint16_t value;
};

}  // namespace jw
