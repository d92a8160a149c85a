// Finding blocks along the chain and reading one block's decoded bytes through a reader.
#pragma once

#include <cstdint>

#include "filter/interface/instance.h"
#include "filter/storage/file_io.h"

namespace jw {

// Reads the header at the current file position into the instance's BlockHeader: 1 when it
// carries the magic, else -1.
int ReadBlockHeader(FilterInstance& in);
// Walks the chain from the current file position to block `number` of stream `streamId` and
// primes `reader` on it. The position of the found header, or -1 (reader untouched).
std::int32_t FindBlock(FilterInstance& in, std::uint32_t streamId, std::uint16_t number,
                       BlockReader& reader);
// Decodes into the reader's window from the current file position; the count decoded.
std::int16_t DecodeBlockBytes(FilterInstance& in, BlockReader& reader);
// Decodes the next window of a used-up reader: its first byte, or -1 at the end of the block.
int RefillReader(FilterInstance& in, BlockReader& reader);
// Advances the decoder by `count` bytes without storing them; -1 when count >= remaining.
std::int32_t SkipDecoded(FilterInstance& in, std::int32_t count, BlockReader& reader);
// Moves to a decoded offset of the block (mode 1: relative to the current one); -1 when the
// target is outside the block.
std::int32_t SeekReader(FilterInstance& in, std::int32_t offset, std::uint16_t mode,
                        BlockReader& reader);
// Points each reader at its own window and state inside the instance.
void BindReaders(FilterInstance& in);

inline int ReaderGetByte(FilterInstance& in, BlockReader& r) {
  if (--r.bytesLeft >= 0) return *r.cursor++;
  return RefillReader(in, r);
}

inline std::uint16_t ReaderGetWord(FilterInstance& in, BlockReader& r) {
  const int b0 = ReaderGetByte(in, r);
  const int b1 = ReaderGetByte(in, r);
  return CombineWord(b0, b1);
}

inline std::uint32_t ReaderGetLong(FilterInstance& in, BlockReader& r) {
  const int b0 = ReaderGetByte(in, r);
  const int b1 = ReaderGetByte(in, r);
  const int b2 = ReaderGetByte(in, r);
  const int b3 = ReaderGetByte(in, r);
  return CombineLong(b0, b1, b2, b3);
}

inline void SkipReaderBytes(FilterInstance& in, BlockReader& r, int count) {
  for (int i = 0; i < count; ++i) ReaderGetByte(in, r);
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
