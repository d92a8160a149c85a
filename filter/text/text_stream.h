// Where the text stream's blocks are found: the text header's index tables, and what the block
// searches remember between calls.
#pragma once

#include <cstdint>

#include "filter/storage/text_header.h"

namespace jw {

// Filled by the section start from the text header (block 1 of the text stream).
struct TextStreamFields {
  std::int32_t textHeaderPosition;
  std::int16_t textIndexOffset;
  std::int16_t textBlockCount;
  std::int16_t recordIndexOffset;
  std::int16_t recordBlockCount;
};

// A block of the text stream that a search from the text header found. Such a search for a
// higher block number passes through it, so starting there gives the same answer without
// walking the blocks before it again.
struct BlockSearchHint {
  std::int32_t position;  // its header's file position
  std::uint16_t number;   // its block number
  bool valid;
};

// Where the table reader's decoder stood at a decoded offset of the text header, so that a
// return to an index table resumes there instead of decoding the header again from its start.
struct TableBookmark {
  std::int32_t windowOffset;  // decoded offset the snapshot decodes from
  std::int32_t filePosition;
  std::int32_t remaining;
  std::int32_t repeatCount;
  std::uint8_t repeatByte;
  bool valid;
};

// What the block selection keeps between calls to save work; none of it changes an answer.
struct SearchMemory {
  BlockSearchHint textHint;       // the text block the TextReader was last primed on
  BlockSearchHint recordHint;     // the record block the RecordReader was last primed on
  TableBookmark textIndexMark;    // the table reader after reading a text index entry
  TableBookmark recordIndexMark;  // the table reader after reading a record index entry
};

}  // namespace jw
