// The chain of blocks that follows the document header.
//
// Every block is a 20-byte header followed by its run-length coded data; the header names the
// block's stream, its number within that stream and the file position of the next block. Blocks
// are laid out in the order they are added, whatever their streams, and the next-block positions
// are computed from that layout unless a block overrides them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "docwriter/byte_order.h"
#include "docwriter/rle_encoder.h"

namespace jw::docwriter {

inline constexpr uint32_t kBlockMagic = 0x0DF0FE5A;
inline constexpr uint16_t kBlockHasData = 0x8000;

inline constexpr size_t kBlockMagicOffset = 0;
inline constexpr size_t kBlockNextOffset = 4;
inline constexpr size_t kBlockStreamIdOffset = 8;
inline constexpr size_t kBlockFlagsOffset = 12;
inline constexpr size_t kBlockNumberOffset = 14;
inline constexpr size_t kBlockDecodedLengthOffset = 16;
inline constexpr size_t kBlockHeaderSize = 20;

struct Block {
  uint32_t streamId = 0;
  uint16_t blockNumber = 0;
  uint16_t flags = kBlockHasData;
  Bytes data;  // decoded content

  // Overrides, for documents that are damaged on purpose.
  std::optional<Bytes> encoded;  // written instead of Encode(data)
  std::optional<uint32_t> decodedLength;
  std::optional<uint32_t> magic;
  std::optional<int32_t> nextBlock;       // a raw next-block position
  std::optional<size_t> nextBlockTarget;  // index of the block the next-block position names
  Bytes trailing;                         // bytes after the encoded data, before the next block
};

inline Block DataBlock(uint32_t streamId, uint16_t blockNumber, Bytes data) {
  Block block;
  block.streamId = streamId;
  block.blockNumber = blockNumber;
  block.data = std::move(data);
  return block;
}

struct ChainLayout {
  Bytes bytes;                      // the serialized chain
  std::vector<uint32_t> positions;  // file position of each block's header, in order of addition
};

class BlockChain {
 public:
  // Returns the block's index, which later calls use to name it.
  size_t Add(Block block);

  Block& at(size_t index) { return blocks_.at(index); }
  const Block& at(size_t index) const { return blocks_.at(index); }
  size_t size() const { return blocks_.size(); }
  // Index of the block of `streamId` numbered `blockNumber`, if there is one.
  std::optional<size_t> Find(uint32_t streamId, uint16_t blockNumber) const;

  // Lays the chain out from file position `chainStart`, coding each block's data with `rle`.
  // The last block's next-block position is 0, which ends the chain.
  ChainLayout Serialize(uint32_t chainStart, const RleOptions& rle = {}) const;

 private:
  std::vector<Block> blocks_;
};

}  // namespace jw::docwriter
