/*
 * Keeps blocks in the order added and serializes them in two passes. A header names the position
 * of the block after it, so the first pass encodes the data to learn the sizes and the second
 * writes the headers with known positions.
 */
#include "docwriter/block_chain.h"

namespace jw::docwriter {

size_t BlockChain::Add(Block block) {
  blocks_.push_back(std::move(block));
  return blocks_.size() - 1;
}

std::optional<size_t> BlockChain::Find(uint32_t streamId, uint16_t blockNumber) const {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].streamId == streamId && blocks_[i].blockNumber == blockNumber) return i;
  }
  return std::nullopt;
}

ChainLayout BlockChain::Serialize(uint32_t chainStart, const RleOptions& rle) const {
  std::vector<Bytes> encoded;
  encoded.reserve(blocks_.size());
  ChainLayout layout;
  uint32_t position = chainStart;
  for (const Block& block : blocks_) {
    encoded.push_back(block.encoded ? *block.encoded : Encode(block.data, rle));
    layout.positions.push_back(position);
    // With chainStart 100 and a first block of 30 encoded bytes and no trailing ones, the second
    // block lies at 150.
    position +=
        static_cast<uint32_t>(kBlockHeaderSize + encoded.back().size() + block.trailing.size());
  }

  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& block = blocks_[i];
    int32_t next = i + 1 < blocks_.size() ? static_cast<int32_t>(layout.positions[i + 1]) : 0;
    // A target block replaces the layout's next position, and a raw nextBlock replaces both. A
    // target index outside the chain throws std::out_of_range.
    if (block.nextBlockTarget)
      next = static_cast<int32_t>(layout.positions.at(*block.nextBlockTarget));
    if (block.nextBlock) next = *block.nextBlock;

    // The puts grow the header; its last field, four bytes at offset 16, makes it the 20 bytes
    // counted in the positions.
    Bytes header;
    PutU32(header, kBlockMagicOffset, block.magic.value_or(kBlockMagic));
    PutU32(header, kBlockNextOffset, static_cast<uint32_t>(next));
    PutU32(header, kBlockStreamIdOffset, block.streamId);
    PutU16(header, kBlockFlagsOffset, block.flags);
    PutU16(header, kBlockNumberOffset, block.blockNumber);
    PutU32(header, kBlockDecodedLengthOffset,
           block.decodedLength.value_or(static_cast<uint32_t>(block.data.size())));

    layout.bytes.insert(layout.bytes.end(), header.begin(), header.end());
    layout.bytes.insert(layout.bytes.end(), encoded[i].begin(), encoded[i].end());
    layout.bytes.insert(layout.bytes.end(), block.trailing.begin(), block.trailing.end());
  }
  return layout;
}

}  // namespace jw::docwriter
