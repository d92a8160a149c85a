// The text header (block 1 of the text stream) as host-side code reads it: where its two block
// index tables lie, how many entries each has, and one entry of either table.
#pragma once

#include <cstdint>

#include "filter/storage/block_reader.h"
#include "filter/storage/file_buffer.h"

namespace jw {

inline constexpr int kIndexEntrySize = 10;  // one entry of a text or record block index table

struct TextHeaderFields {
  std::int16_t textIndexOffset;    // decoded offset of the text block index table
  std::int16_t textBlockCount;     // entries in it
  std::int16_t recordIndexOffset;  // decoded offset of the record block index table
  std::int16_t recordBlockCount;   // entries in it
};

struct IndexEntry {
  std::uint16_t blockNumber;  // block of the text stream that this entry names
  std::uint16_t recordCount;  // control records in it (record block entries only)
};

// Reads the fixed fields from a reader primed on the text header (by FindBlock).
TextHeaderFields ReadTextHeaderFields(FileWindow& w, BlockReader& textHeader);

// Entry k of the table at decoded offset `tableOffset`; the reader stays on the text header.
// An entry outside the decoded block reads as 0xFFFF words, as every read past a block's end.
IndexEntry ReadIndexEntry(FileWindow& w, BlockReader& textHeader, std::int16_t tableOffset, int k);

}  // namespace jw
