// Finding blocks along the chain and reading one block's decoded bytes through a reader. Every
// operation gets the file window it reads through and the one reader or header it works on.
#pragma once

#include <cstdint>

#include "filter/storage/block_reader.h"
#include "filter/storage/file_io.h"

namespace jw {

// Reads the header at the current file position into `h`: 1 when it carries the magic, else -1.
int ReadBlockHeader(FileWindow& w, BlockHeader& h);
// Walks the chain from the current file position to block `number` of stream `streamId` and
// primes `reader` on it; `h` is left holding the last header read. The position of the found
// header, or -1 (reader untouched).
std::int32_t FindBlock(FileWindow& w, BlockHeader& h, std::uint32_t streamId, std::uint16_t number,
                       BlockReader& reader);
// Decodes into the reader's window from the current file position; the count decoded.
std::int16_t DecodeBlockBytes(FileWindow& w, BlockReader& reader);
// Decodes the next window of a used-up reader: its first byte, or -1 at the end of the block.
int RefillReader(FileWindow& w, BlockReader& reader);
// Advances the decoder by `count` bytes without storing them; -1 when count >= remaining.
std::int32_t SkipDecoded(FileWindow& w, std::int32_t count, BlockReader& reader);
// Moves to a decoded offset of the block (mode 1: relative to the current one); -1 when the
// target is outside the block.
std::int32_t SeekReader(FileWindow& w, std::int32_t offset, std::uint16_t mode,
                        BlockReader& reader);
// Decodes the window that the reader's state describes again and puts the cursor on the decoded
// `offset`. The state may come from outside, so an offset outside that window leaves the window
// used up rather than pointing the cursor outside it.
void RebuildReaderWindow(FileWindow& w, BlockReader& reader, std::int32_t offset);

// Points a reader at its state and decode window, once for the reader's life.
inline void BindReader(BlockReader& r, BlockReaderState& state, std::uint8_t* window,
                       std::int16_t capacity) {
  r.state = &state;
  r.window = window;
  r.cursor = window;
  r.capacity = capacity;
}

inline int ReaderGetByte(FileWindow& w, BlockReader& r) {
  if (--r.bytesLeft >= 0) return *r.cursor++;
  return RefillReader(w, r);
}

inline std::uint16_t ReaderGetWord(FileWindow& w, BlockReader& r) {
  const int b0 = ReaderGetByte(w, r);
  const int b1 = ReaderGetByte(w, r);
  return CombineWord(b0, b1);
}

inline std::uint32_t ReaderGetLong(FileWindow& w, BlockReader& r) {
  const int b0 = ReaderGetByte(w, r);
  const int b1 = ReaderGetByte(w, r);
  const int b2 = ReaderGetByte(w, r);
  const int b3 = ReaderGetByte(w, r);
  return CombineLong(b0, b1, b2, b3);
}

inline void SkipReaderBytes(FileWindow& w, BlockReader& r, int count) {
  for (int i = 0; i < count; ++i) ReaderGetByte(w, r);
}

// Decoded offset of the reader's next byte.
inline std::int32_t ReaderOffset(const BlockReader& r) {
  return Wrap32(static_cast<std::int64_t>(r.windowOffset) + r.bytesValid - r.bytesLeft);
}

inline void SaveReaderState(BlockReader& r) {
  r.state->filePosition = r.filePosition;
  r.state->remaining = r.remaining;
  r.state->repeatCount = r.repeatCount;
  r.state->repeatByte = r.repeatByte;
}

}  // namespace jw
