// Refilling a reader's window, moving within its block and rebuilding a window from a state.
#include "filter/storage/block_io.h"

namespace jw {

int RefillReader(FileWindow& w, BlockReader& r) {
  SaveReaderState(r);
  r.windowOffset = Add32(r.windowOffset, r.bytesValid);
  SetFilePosition(w, r.filePosition);
  const std::int16_t n = DecodeBlockBytes(w, r);
  r.bytesValid = n;
  if (n == 0) {
    // Held at -1 so that however many requests fail, none takes a byte from an empty window.
    r.bytesLeft = -1;
    return -1;
  }
  r.bytesLeft = static_cast<std::int16_t>(n - 1);
  r.cursor = r.window + 1;
  return r.window[0];
}

std::int32_t SeekReader(FileWindow& w, std::int32_t offset, std::uint16_t mode, BlockReader& r) {
  std::int64_t target = offset;
  if (mode == 1) target += ReaderOffset(r);
  const std::int64_t windowEnd = static_cast<std::int64_t>(r.windowOffset) + r.bytesValid;
  const std::int64_t blockEnd = windowEnd + r.remaining;
  if (target >= blockEnd || target < 0) return -1;

  std::int64_t distance = 0;
  if (target < r.windowOffset) {
    // Behind the window: there is no index of runs, so decode the block again from its start.
    r.filePosition = r.state->blockStart;
    r.remaining = r.state->blockLength;
    r.repeatCount = 0;
    r.repeatByte = 0;
    r.bytesLeft = 0;
    r.bytesValid = 0;
    r.windowOffset = 0;
    SetFilePosition(w, r.filePosition);
    distance = target;
  } else if (target < windowEnd) {
    const std::int64_t into = target - r.windowOffset;
    r.bytesLeft = static_cast<std::int16_t>(r.bytesValid - into);
    r.cursor = r.window + into;
    return 0;
  } else {
    r.windowOffset = Wrap32(windowEnd);
    r.bytesLeft = 0;
    r.bytesValid = 0;
    SetFilePosition(w, r.filePosition);
    distance = target - r.windowOffset;
  }
  SkipDecoded(w, static_cast<std::int32_t>(distance), r);
  r.windowOffset = static_cast<std::int32_t>(target);
  r.filePosition = CurrentFilePosition(w);
  SaveReaderState(r);
  return 0;
}

void RebuildReaderWindow(FileWindow& w, BlockReader& r, std::int32_t offset) {
  const BlockReaderState& s = *r.state;
  r.filePosition = s.filePosition;
  r.remaining = s.remaining;
  r.repeatCount = s.repeatCount;
  r.repeatByte = s.repeatByte;
  r.windowOffset = Sub32(s.blockLength, s.remaining);
  const std::int16_t n = DecodeBlockBytes(w, r);
  r.bytesValid = n;
  const std::int64_t into = static_cast<std::int64_t>(offset) - r.windowOffset;
  if (into < 0 || into > n) {
    r.bytesLeft = 0;
    r.cursor = r.window + n;
    return;
  }
  r.bytesLeft = static_cast<std::int16_t>(n - into);
  r.cursor = r.window + into;
}

}  // namespace jw
