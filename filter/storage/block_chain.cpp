// The chain of blocks: headers and the search for a block of a stream.
#include "filter/storage/block_io.h"
#include "filter/storage/work_budget.h"

namespace jw {

int ReadBlockHeader(FileWindow& w, BlockHeader& h) {
  h.magic = FileGetLong(w);
  h.nextBlock = static_cast<std::int32_t>(FileGetLong(w));
  h.streamId = FileGetLong(w);
  h.flags = FileGetWord(w);
  h.blockNumber = FileGetWord(w);
  h.decodedLength = FileGetLong(w);
  if (!SpendWork(w, kBlockHeaderSize)) return -1;
  return h.magic == kBlockMagic ? 1 : -1;
}

namespace {

// Follows the current header's next-block link; false when the chain ends, loops or the next
// header is not a block header.
bool StepToNextBlock(FileWindow& w, BlockHeader& h, LoopGuard& guard, std::int32_t& position) {
  const std::int32_t next = h.nextBlock;
  if (next <= 0 || guard.Revisits(next)) return false;
  position = next;
  SetFilePosition(w, next);
  return ReadBlockHeader(w, h) == 1;
}

void PrimeReader(const FileWindow& w, const BlockHeader& h, BlockReader& r) {
  BlockReaderState& s = *r.state;
  r.bytesLeft = 0;
  r.bytesValid = 0;
  r.windowOffset = 0;
  r.repeatCount = 0;
  r.repeatByte = 0;
  if (h.flags & kBlockHasData) {
    r.filePosition = CurrentFilePosition(w);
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

std::int32_t FindBlock(FileWindow& w, BlockHeader& h, std::uint32_t streamId, std::uint16_t number,
                       BlockReader& reader) {
  std::int32_t position = CurrentFilePosition(w);
  if (ReadBlockHeader(w, h) != 1) return -1;
  LoopGuard guard(position);
  while (h.streamId != streamId)
    if (!StepToNextBlock(w, h, guard, position)) return -1;
  while (h.blockNumber != number) {
    if (h.streamId != streamId || h.blockNumber > number) return -1;
    if (!StepToNextBlock(w, h, guard, position)) return -1;
  }
  PrimeReader(w, h, reader);
  return position;
}

}  // namespace jw
