// The two block sequences of the text stream, reached through the index tables of the text
// header.
#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

std::int32_t IndexEntryOffset(std::int16_t tableOffset, std::int16_t blockNumber) {
  return static_cast<std::int32_t>(tableOffset) + kIndexEntrySize * blockNumber;
}

// The two index tables lie apart in the text header, and the reads alternate between them.
// Moving to the other table would decode the header again from its start, or skip all of the
// header between the two, each time; so each table keeps where the decoder stood after its
// last entry and the seek resumes from there. The bytes read are the same either way.
void SeekIndexEntry(FileWindow& w, BlockReader& r, std::int32_t offset, const TableBookmark& mark) {
  const std::int64_t windowEnd = static_cast<std::int64_t>(r.windowOffset) + r.bytesValid;
  const std::int64_t blockEnd = windowEnd + r.remaining;
  // The mark helps when the target lies behind the window (a restart of the header otherwise)
  // or when the mark lies between the window and the target (a longer skip otherwise).
  const bool closer = offset < r.windowOffset || mark.windowOffset > windowEnd;
  if (mark.valid && offset >= mark.windowOffset && offset < blockEnd && closer) {
    r.filePosition = mark.filePosition;
    r.remaining = mark.remaining;
    r.repeatCount = mark.repeatCount;
    r.repeatByte = mark.repeatByte;
    r.windowOffset = mark.windowOffset;
    r.bytesValid = 0;
    r.bytesLeft = 0;
  }
  SeekReader(w, offset, 0, r);
}

void MarkIndexEntry(const BlockReader& r, TableBookmark& mark) {
  const BlockReaderState& s = *r.state;
  mark = {r.windowOffset, s.filePosition, s.remaining, s.repeatCount, s.repeatByte, true};
}

// The blocks of the text stream follow each other with rising numbers, so walking the chain
// from the text header each time would cost a walk over all earlier blocks per block.
std::int32_t FindTextStreamBlock(ReadingState& s, std::uint16_t number, BlockReader& reader,
                                 BlockSearchHint& hint) {
  const std::uint32_t stream = s.document.textStreamId;
  const bool ahead = hint.valid && number > hint.number;
  SetFilePosition(s.file, ahead ? hint.position : s.textStream.textHeaderPosition);
  const std::int32_t found = FindBlock(s.file, s.blockHeader, stream, number, reader);
  // The search takes a block of the wanted number even when a damaged header gives it another
  // stream's id. A search from the text header stops at such a block, while one started there
  // would walk past it; so only a block of the text stream is a place to start from.
  if (found != -1 && s.blockHeader.streamId == stream) hint = {found, number, true};
  return found;
}

}  // namespace

void ForgetSearches(SearchMemory& search) {
  search.textHint.valid = false;
  search.recordHint.valid = false;
  search.textIndexMark.valid = false;
  search.recordIndexMark.valid = false;
}

std::int32_t SelectTextBlock(ReadingState& s, SearchMemory& search) {
  const TextStreamFields& t = s.textStream;
  BlockReader& table = s.tableReader;
  SeekIndexEntry(s.file, table, IndexEntryOffset(t.textIndexOffset, s.position.textBlockNumber),
                 search.textIndexMark);
  const std::uint16_t number = ReaderGetWord(s.file, table);
  MarkIndexEntry(table, search.textIndexMark);
  return FindTextStreamBlock(s, number, s.textReader, search.textHint);
}

std::int32_t SelectRecordBlock(ReadingState& s, SearchMemory& search) {
  const TextStreamFields& t = s.textStream;
  BlockReader& table = s.tableReader;
  SeekIndexEntry(s.file, table, IndexEntryOffset(t.recordIndexOffset, s.position.recordBlockNumber),
                 search.recordIndexMark);
  const std::uint16_t number = ReaderGetWord(s.file, table);
  ReaderGetWord(s.file, table);
  s.position.recordsLeft = static_cast<std::int16_t>(ReaderGetWord(s.file, table));
  MarkIndexEntry(table, search.recordIndexMark);
  return FindTextStreamBlock(s, number, s.recordReader, search.recordHint);
}

}  // namespace jw
