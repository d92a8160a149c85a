// The chain of blocks: headers and the search for a block of a stream.
#include "filter/storage/block_io.h"
#include "filter/storage/work_budget.h"

namespace jw {

int ReadBlockHeader(FilterInstance& in) {
  BlockHeader& h = in.blockHeader;
  h.magic = FileGetLong(in);
  h.nextBlock = static_cast<std::int32_t>(FileGetLong(in));
  h.streamId = FileGetLong(in);
  h.flags = FileGetWord(in);
  h.blockNumber = FileGetWord(in);
  h.decodedLength = FileGetLong(in);
  if (!SpendWork(in, kBlockHeaderSize)) return -1;
  return h.magic == kBlockMagic ? 1 : -1;
}

namespace {

// Follows the current header's next-block link; false when the chain ends, loops or the next
// header is not a block header.
bool StepToNextBlock(FilterInstance& in, LoopGuard& guard, std::int32_t& position) {
  const std::int32_t next = in.blockHeader.nextBlock;
  if (next <= 0 || guard.Revisits(next)) return false;
  position = next;
  SetFilePosition(in, next);
  return ReadBlockHeader(in) == 1;
}

void PrimeReader(FilterInstance& in, BlockReader& r) {
  const BlockHeader& h = in.blockHeader;
  BlockReaderState& s = *r.state;
  r.bytesLeft = 0;
  r.bytesValid = 0;
  r.windowOffset = 0;
  r.repeatCount = 0;
  r.repeatByte = 0;
  if (h.flags & kBlockHasData) {
    r.filePosition = CurrentFilePosition(in);
    r.remaining = static_cast<std::int32_t>(h.decodedLength);
  } else {
    // A block without data reads as empty.
    r.filePosition = 0;
    r.remaining = 0;
  }
  s.blockStart = r.filePosition;
  s.blockLength = r.remaining;
  SaveReaderState(r);
}

}  // namespace

std::int32_t FindBlock(FilterInstance& in, std::uint32_t streamId, std::uint16_t number,
                       BlockReader& reader) {
  std::int32_t position = CurrentFilePosition(in);
  if (ReadBlockHeader(in) != 1) return -1;
  LoopGuard guard(position);
  while (in.blockHeader.streamId != streamId)
    if (!StepToNextBlock(in, guard, position)) return -1;
  while (in.blockHeader.blockNumber != number) {
    if (in.blockHeader.streamId != streamId || in.blockHeader.blockNumber > number) return -1;
    if (!StepToNextBlock(in, guard, position)) return -1;
  }
  PrimeReader(in, reader);
  return position;
}

void BindReaders(FilterInstance& in) {
  struct Binding {
    BlockReader& reader;
    BlockReaderState& state;
    std::uint8_t* window;
    std::int16_t capacity;
  };
  const Binding bindings[] = {
      {in.formatReader, in.formatState, in.formatWindow, kFormatWindowSize},
      {in.tableReader, in.tableState, in.tableWindow, kTableWindowSize},
      {in.textReader, in.position.textState, in.textWindow, kTextWindowSize},
      {in.recordReader, in.position.recordState, in.recordWindow, kRecordWindowSize},
  };
  for (const Binding& b : bindings) {
    b.reader.state = &b.state;
    b.reader.window = b.window;
    b.reader.cursor = b.window;
    b.reader.capacity = b.capacity;
  }
}

}  // namespace jw
