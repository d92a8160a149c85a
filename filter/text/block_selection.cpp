// The two block sequences of the text stream, reached through the index tables of the text
// header, and the control records of the record blocks.
#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

std::int32_t IndexEntryOffset(std::int16_t tableOffset, std::int16_t blockNumber) {
  return static_cast<std::int32_t>(tableOffset) + kIndexEntrySize * blockNumber;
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
  SeekReader(in, IndexEntryOffset(t.textIndexOffset, in.position.textBlockNumber), 0, table);
  const std::uint16_t number = ReaderGetWord(in, table);
  return FindTextStreamBlock(in, number, in.textReader, in.textHint);
}

std::int32_t SelectRecordBlock(FilterInstance& in) {
  const TextStreamFields& t = in.textStream;
  BlockReader& table = in.tableReader;
  SeekReader(in, IndexEntryOffset(t.recordIndexOffset, in.position.recordBlockNumber), 0, table);
  const std::uint16_t number = ReaderGetWord(in, table);
  ReaderGetWord(in, table);
  in.position.recordsLeft = static_cast<std::int16_t>(ReaderGetWord(in, table));
  return FindTextStreamBlock(in, number, in.recordReader, in.recordHint);
}

}  // namespace jw
