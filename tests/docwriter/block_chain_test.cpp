/*
 * Checks how a chain of data blocks is laid out as bytes and how single fields of a block can be
 * forced to other values. Both tests start from the same three blocks; one reads the result back
 * through the reference reader, the other picks out fields at their offsets.
 */
#include "docwriter/block_chain.h"

#include <gtest/gtest.h>

#include "reference_reader.h"

namespace jw::docwriter {
namespace {

BlockChain threeStreams() {
  BlockChain chain;
  chain.Add(DataBlock(7, 1, {1, 2, 3}));
  chain.Add(DataBlock(9, 1, Bytes(50, 0xAB)));  // codes to 3 bytes
  chain.Add(DataBlock(7, 2, {}));
  return chain;
}

TEST(BlockChainTest, LaysBlocksOutInOrderOfAddition) {
  // A block header takes 20 bytes, so the blocks take 23, 23 and 20: they start at 100, 123 and
  // 146 and come to 66 in total.
  ChainLayout layout = threeStreams().Serialize(100);
  EXPECT_EQ(layout.positions, (std::vector<uint32_t>{100, 123, 146}));
  ASSERT_EQ(layout.bytes.size(), 66u);

  // Links are absolute file offsets, so 100 bytes of padding put the blocks where the links point.
  Bytes file(100, 0);
  file.insert(file.end(), layout.bytes.begin(), layout.bytes.end());
  std::vector<test::ReadBlock> read = test::readChain(file, 100);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].magic, kBlockMagic);
  EXPECT_EQ(read[0].next, 123);
  EXPECT_EQ(read[1].next, 146);
  EXPECT_EQ(read[2].next, 0);
  EXPECT_EQ(read[1].stream, 9u);
  EXPECT_EQ(read[1].number, 1u);
  EXPECT_EQ(read[1].flags, kBlockHasData);
  EXPECT_EQ(read[1].length, 50u);
  EXPECT_EQ(read[1].data, Bytes(50, 0xAB));
  EXPECT_EQ(read[2].stream, 7u);
  EXPECT_EQ(read[2].number, 2u);
}

TEST(BlockChainTest, OverridesReplaceComputedFields) {
  BlockChain chain = threeStreams();
  chain.at(0).nextBlockTarget = 0;
  chain.at(1).magic = 0x12345678;
  chain.at(1).decodedLength = 1000;
  chain.at(1).nextBlock = -1;
  // The payload is written as given: a run marker with an unfinished count, then the trailing
  // byte.
  chain.at(2).encoded = Bytes{0xEE, 0x80};
  chain.at(2).trailing = {0x5A};
  ChainLayout layout = chain.Serialize(0);

  EXPECT_EQ(test::le32(layout.bytes, kBlockNextOffset), 0u);  // names itself
  size_t second = layout.positions[1];
  EXPECT_EQ(test::le32(layout.bytes, second + kBlockMagicOffset), 0x12345678u);
  EXPECT_EQ(test::le32(layout.bytes, second + kBlockDecodedLengthOffset), 1000u);
  EXPECT_EQ(test::le32(layout.bytes, second + kBlockNextOffset), 0xFFFFFFFFu);
  size_t third = layout.positions[2];
  EXPECT_EQ(Bytes(layout.bytes.begin() + static_cast<std::ptrdiff_t>(third + kBlockHeaderSize),
                  layout.bytes.end()),
            (Bytes{0xEE, 0x80, 0x5A}));
}

}  // namespace
}  // namespace jw::docwriter
