// Blocks of the chain, and the readers that decode one block's run-length data.
#pragma once

#include <cstdint>

namespace jw {

inline constexpr std::uint32_t kBlockMagic = 0x0DF0FE5Au;
inline constexpr std::uint16_t kBlockHasData = 0x8000;
inline constexpr std::uint8_t kRunEscape = 0xEE;

inline constexpr int kBlockHeaderSize = 20;

struct BlockHeader {
  std::uint32_t magic;
  std::int32_t nextBlock;  // 0 or negative ends the chain
  std::uint32_t streamId;
  std::uint16_t flags;
  std::uint16_t blockNumber;
  std::uint32_t decodedLength;
};
static_assert(sizeof(BlockHeader) == kBlockHeaderSize);

// Enough to decode a reader's current window again: the decoder as it stood when the window was
// decoded, plus where the block starts so that a backward move can decode it from the start.
struct BlockReaderState {
  std::int32_t blockStart;    // file position of the block's encoded data, after its header
  std::int32_t blockLength;   // the block's decoded length
  std::int32_t filePosition;  // next encoded byte when the current window was decoded
  std::int32_t remaining;     // decoded bytes not yet produced at that moment
  std::int32_t repeatCount;   // copies the pending run still owed at that moment
  std::uint8_t repeatByte;    // the pending run's byte
};
static_assert(sizeof(BlockReaderState) == 24);

struct BlockReader {
  BlockReaderState* state;
  std::int16_t bytesLeft;     // decoded bytes after the cursor; below zero: window used up
  std::int16_t bytesValid;    // bytes the last decode put in the window
  std::int32_t windowOffset;  // decoded offset within the block of window[0]
  std::uint8_t* window;
  std::uint8_t* cursor;
  std::int16_t capacity;
  std::int32_t filePosition;  // next encoded byte of the block
  std::int32_t remaining;     // decoded bytes of the block the decoder has not produced yet
  std::int32_t repeatCount;   // copies of repeatByte the current run still owes
  std::uint8_t repeatByte;
};

inline constexpr std::int16_t kFormatWindowSize = 80;
inline constexpr std::int16_t kTableWindowSize = 128;
inline constexpr std::int16_t kTextWindowSize = 512;
inline constexpr std::int16_t kRecordWindowSize = 512;

}  // namespace jw
