/*
 * Checks the run-length encoder from two sides: fixed item lists must give exact bytes, and one
 * mixed buffer must come back unchanged from a separate decoder under several options.
 */
#include "docwriter/rle_encoder.h"

#include <gtest/gtest.h>

#include "reference_reader.h"

namespace jw::docwriter {
namespace {

struct ItemCase {
  const char* name;
  std::vector<RleItem> items;
  Bytes encoded;
};

TEST(RleEncoderTest, WritesItemsAsListed) {
  // Counts are stored seven bits to a byte, low bits first, with the high bit set while more bytes
  // follow, so 128 becomes 80 01. A zero count takes 80 00, because EE 00 already means a literal
  // EE.
  const std::vector<ItemCase> cases = {
      {"escaped literal",
       {RleItem::Literal(0x41), RleItem::Literal(0xEE), RleItem::Literal(0x42)},
       {0x41, 0xEE, 0x00, 0x42}},
      {"short run", {RleItem::Run(5, 0x58)}, {0xEE, 0x05, 0x58}},
      {"two-byte count", {RleItem::Run(128, 0x20)}, {0xEE, 0x80, 0x01, 0x20}},
      {"zero count", {RleItem::Run(0, 0x41)}, {0xEE, 0x80, 0x00, 0x41}},
      {"padded count", {RleItem::Run(5, 0x58, 3)}, {0xEE, 0x85, 0x80, 0x00, 0x58}},
      {"count over 31 bits",
       {RleItem::Run(uint64_t{1} << 33, 0x01)},
       {0xEE, 0x80, 0x80, 0x80, 0x80, 0x20, 0x01}},
      {"count cut short", {RleItem::RawBytes({0xEE, 0x80, 0x80})}, {0xEE, 0x80, 0x80}},
  };
  for (const ItemCase& c : cases) {
    EXPECT_EQ(EncodeItems(c.items), c.encoded) << c.name;
  }
}

TEST(RleEncoderTest, EncodingDecodesToTheData) {
  Bytes data = {1, 2, 0xEE, 3};
  data.insert(data.end(), 600, 'x');  // longer than a 512-byte window
  data.insert(data.end(), 5, 0xEE);
  data.insert(data.end(), {7, 7, 7, 8});
  data.insert(data.end(), 200, 0);

  const std::vector<std::pair<const char*, RleOptions>> options = {
      {"default", {}},
      {"runs from two", {.minRunLength = 2}},
      {"no runs", {.minRunLength = 100000}},
      {"split runs", {.maxRunLength = 100}},
      {"padded counts", {.minCountBytes = 4}},
  };
  for (const auto& [name, option] : options) {
    Bytes encoded = Encode(data, option);
    EXPECT_EQ(test::rleDecode(encoded, 0, data.size()), data) << name;
    EXPECT_EQ(DecodedSize(ChooseItems(data, option)), data.size()) << name;
  }
  // The 813 input bytes fit in fewer than 40 only if the long stretches become runs: 600 times 'x'
  // takes four bytes, EE D8 04 78.
  EXPECT_LT(Encode(data).size(), 40u);
}

}  // namespace
}  // namespace jw::docwriter
