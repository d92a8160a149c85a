// The 4-byte control records of the record stream, their types, and the reading of the next one.
#pragma once

#include <cstdint>

#include "filter/storage/block_io.h"

namespace jw {

// The record types the text conversion acts on. Types with kParagraphFormatBit set (other than
// those named here) select a paragraph format; every other type only opens its run.
enum RecordType : std::uint16_t {
  kRecordLongRun = 0,  // its value is the run's length when its param is kLongRunMarker
  kRecordBreakRequest = 14,
  kRecordBreakRequestAlt = 15,  // asks for a break just as 14 does
  kRecordLineBreak = 16,
  kRecordSecondOpening = 21,  // the second of the three records a text stream opens with
  kRecordOptionalHyphen = 22,
  kRecordPageBreak = 23,
  kRecordNonBreakingSpace = 26,
  kRecordBold = 34,
  kRecordItalic = 35,
  kRecordUnderline = 36,
  kRecordFont = 37,
  kRecordCharHeight = 38,
  kRecordStrikethrough = 39,
  kRecordScript = 41,  // superscript and subscript
  kRecordTab = 42,
  kRecordField = 48,          // text code 5 in its run is a field or special character
  kNoRecordLeft = 0xFFFE,     // the record block is used up
  kRecordDataEnded = 0xFFFF,  // the block's data ended early
};
inline constexpr std::uint16_t kParagraphFormatBit = 0x40;
inline constexpr std::uint8_t kLongRunMarker = 0xAA;

struct ControlRecord {
  std::uint16_t type;  // byte as read, or kNoRecordLeft / kRecordDataEnded
  std::uint8_t param;  // length of the record's run (a marker in a long-run record)
  std::uint16_t value;
};

// Reads the next record of the current record block from `reader` into `rec`, counting
// `recordsLeft` down; type kNoRecordLeft when the block has none left. Once a run, so inline.
inline std::int32_t ReadControlRecord(FileWindow& w, BlockReader& r, std::int16_t& recordsLeft,
                                      ControlRecord& rec) {
  if (recordsLeft <= 0) {
    rec.type = kNoRecordLeft;
    return 0;
  }
  --recordsLeft;
  rec.type = static_cast<std::uint16_t>(ReaderGetByte(w, r));
  rec.param = static_cast<std::uint8_t>(ReaderGetByte(w, r) & 0xFF);
  const int lo = ReaderGetByte(w, r) & 0xFF;
  const int hi = ReaderGetByte(w, r) & 0xFF;
  rec.value = static_cast<std::uint16_t>(lo | (hi << 8));
  return 0;
}

}  // namespace jw
