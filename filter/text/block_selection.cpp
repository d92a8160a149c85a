// The two block sequences of the text stream, reached through the index tables of the text
// header, and the control records of the record blocks.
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
void SeekIndexEntry(FilterInstance& in, std::int32_t offset, const TableBookmark& mark) {
  BlockReader& r = in.tableReader;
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
  SeekReader(in, offset, 0, r);
}

void MarkIndexEntry(FilterInstance& in, TableBookmark& mark) {
  const BlockReader& r = in.tableReader;
  const BlockReaderState& s = *r.state;
  mark = {r.windowOffset, s.filePosition, s.remaining, s.repeatCount, s.repeatByte, true};
}

// The blocks of the text stream follow each other with rising numbers, so walking the chain
// from the text header each time would cost a walk over all earlier blocks per block.
std::int32_t FindTextStreamBlock(FilterInstance& in, std::uint16_t number, BlockReader& reader,
                                 BlockSearchHint& hint) {
  const bool ahead = hint.valid && number > hint.number;
  SetFilePosition(in, ahead ? hint.position : in.textStream.textHeaderPosition);
  const std::int32_t found = FindBlock(in, in.document.textStreamId, number, reader);
  if (found != -1) hint = {found, number, true};
  return found;
}

}  // namespace

std::int32_t ReadControlRecord(FilterInstance& in) {
  ControlRecord& rec = in.controlRecord;
  if (in.position.recordsLeft <= 0) {
    rec.type = kNoRecordLeft;
    return 0;
  }
  --in.position.recordsLeft;
  BlockReader& r = in.recordReader;
  rec.type = static_cast<std::uint16_t>(ReaderGetByte(in, r));
  rec.param = static_cast<std::uint8_t>(ReaderGetByte(in, r) & 0xFF);
  const int lo = ReaderGetByte(in, r) & 0xFF;
  const int hi = ReaderGetByte(in, r) & 0xFF;
  rec.value = static_cast<std::uint16_t>(lo | (hi << 8));
  return 0;
}

std::int32_t SelectTextBlock(FilterInstance& in) {
  const TextStreamFields& t = in.textStream;
  BlockReader& table = in.tableReader;
  SeekIndexEntry(in, IndexEntryOffset(t.textIndexOffset, in.position.textBlockNumber),
                 in.textIndexMark);
  const std::uint16_t number = ReaderGetWord(in, table);
  MarkIndexEntry(in, in.textIndexMark);
  return FindTextStreamBlock(in, number, in.textReader, in.textHint);
}

std::int32_t SelectRecordBlock(FilterInstance& in) {
  const TextStreamFields& t = in.textStream;
  BlockReader& table = in.tableReader;
  SeekIndexEntry(in, IndexEntryOffset(t.recordIndexOffset, in.position.recordBlockNumber),
                 in.recordIndexMark);
  const std::uint16_t number = ReaderGetWord(in, table);
  ReaderGetWord(in, table);
  in.position.recordsLeft = static_cast<std::int16_t>(ReaderGetWord(in, table));
  MarkIndexEntry(in, in.recordIndexMark);
  return FindTextStreamBlock(in, number, in.recordReader, in.recordHint);
}

}  // namespace jw
