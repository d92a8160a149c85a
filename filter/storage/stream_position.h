// The reading position the host can save and restore, and the paragraph format held.
#pragma once

#include <cstdint>

#include "filter/storage/block_reader.h"

namespace jw {

// Everything that says where reading stands. The text and record readers keep their resumable
// state inside it, so a plain copy of these 80 bytes is a complete position: the decode windows
// are regenerated from the two states and the two offsets, and the rest says which blocks come
// next and which formatting is in force.
struct StreamPosition {
  BlockReaderState textState;      // TextReader's block and decoder snapshot
  std::int32_t textOffset;         // decoded offset of the TextReader's next byte (at tell)
  BlockReaderState recordState;    // RecordReader's block and decoder snapshot
  std::int32_t recordOffset;       // decoded offset of the RecordReader's next byte (at tell)
  std::int16_t textBlockNumber;    // entry of the text block index the TextReader is on
  std::int16_t recordBlockNumber;  // entry of the record block index the RecordReader is on
  std::uint32_t runCharsLeft;      // characters left in the current run
  std::int16_t recordsLeft;        // control records left in the current record block
  std::uint16_t formatNumber;      // paragraph format in force
  std::uint8_t attributeBits;      // character attributes in force
  std::uint8_t reserved0;
  std::uint16_t currentFontId;  // font in force
  std::uint16_t charHeight;     // character height in force
  // The control record in force at tell: a text code 5 later in its run is judged by it.
  std::uint16_t recordType;
  std::uint16_t recordValue;
  std::uint8_t reserved1[2];
};
static_assert(sizeof(StreamPosition) == 80);

inline constexpr int kMaxTabStops = 32;

struct ParagraphFormat {
  std::uint16_t number;  // format number it was loaded for; 0 for the default format
  std::uint8_t alignment;
  std::int16_t leftIndent;
  std::int16_t firstLineIndent;
  std::int16_t rightIndent;
  std::int16_t lineSpacing;
  std::int16_t spacing1;
  std::int16_t spacing2;
  std::uint8_t tabCount;
  std::uint16_t tabs[kMaxTabStops];
};

// The format a document starts with and a failed load falls back to. Tab words are left alone:
// only the first tabCount of them mean anything.
inline void SetDefaultFormat(ParagraphFormat& f) {
  f.number = 0;
  f.alignment = 1;
  f.leftIndent = 0;
  f.firstLineIndent = 0;
  f.rightIndent = 0;
  f.lineSpacing = 2;
  f.spacing1 = 0;
  f.spacing2 = 0;
  f.tabCount = 0;
}

}  // namespace jw
