/*
 * Each function seeks to a decoded offset before reading, so neither depends on where the reader
 * last stood.
 */
#include "filter/storage/text_header.h"

#include "filter/storage/block_io.h"

namespace jw {
namespace {

constexpr std::int32_t kTextHeaderFieldsOffset = 2;  // after a word nothing reads
constexpr int kIndexRecordCountOffset = 4;

}  // namespace

TextHeaderFields ReadTextHeaderFields(FileWindow& w, BlockReader& r) {
  TextHeaderFields t{};
  SeekReader(w, kTextHeaderFieldsOffset, 0, r);
  // The four words are read in sequence after one seek, so the order of these reads matters.
  t.textIndexOffset = static_cast<std::int16_t>(ReaderGetWord(w, r));
  t.textBlockCount = static_cast<std::int16_t>(ReaderGetWord(w, r));
  t.recordIndexOffset = static_cast<std::int16_t>(ReaderGetWord(w, r));
  t.recordBlockCount = static_cast<std::int16_t>(ReaderGetWord(w, r));
  return t;
}

IndexEntry ReadIndexEntry(FileWindow& w, BlockReader& r, std::int16_t tableOffset, int k) {
  IndexEntry e{0xFFFF, 0xFFFF};
  // Widened before multiplying so a large k cannot overflow; a table at 100 with k = 3 gives 130,
  // and the count is read at 134.
  const std::int64_t at =
      static_cast<std::int64_t>(tableOffset) + std::int64_t{kIndexEntrySize} * k;
  if (at < 0 || SeekReader(w, static_cast<std::int32_t>(at), 0, r) != 0) return e;
  e.blockNumber = ReaderGetWord(w, r);
  SkipReaderBytes(w, r, kIndexRecordCountOffset - 2);
  e.recordCount = ReaderGetWord(w, r);
  return e;
}

}  // namespace jw
