/*
 * Checks the byte layout of the document header across versions: common fields, font fields and
 * total size. Fields are set, encoded and compared at fixed offsets. The size must also equal the
 * chain start that the reference reader works out from the same bytes.
 */
#include "docwriter/document_header.h"

#include <gtest/gtest.h>

#include "reference_reader.h"

namespace jw::docwriter {
namespace {

TEST(DocumentHeaderTest, CommonFieldsInEveryVersion) {
  for (uint8_t version = 0; version <= kMaxVersion; ++version) {
    DocumentHeader header;
    header.version = version;
    header.headerStreamId = 0x01020304;
    Bytes bytes = EncodeDocumentHeader(header);
    EXPECT_EQ(bytes[8], version);
    EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.begin() + 12), Bytes(3, 0));
    EXPECT_EQ(test::le32(bytes, 18), 0x01020304u);
  }
}

TEST(DocumentHeaderTest, FontFieldsSitBeforeTheChainOrTheExtraArea) {
  // Version 8 has its font fields four bytes later than 1 and 7. Version 0 is left out because its
  // header ends at 173, before they would begin.
  const std::vector<std::pair<uint8_t, size_t>> cases = {{1, 294}, {7, 294}, {8, 298}};
  for (auto [version, base] : cases) {
    DocumentHeader header;
    header.version = version;
    header.fontStreamId = 0xA1B2C3D4;
    header.fontCount = 3;
    header.initialFontId = 2;
    Bytes bytes = EncodeDocumentHeader(header);
    EXPECT_EQ(test::le32(bytes, base), 0xA1B2C3D4u) << int{version};
    EXPECT_EQ(test::le16(bytes, base + 4), 3u);
    EXPECT_EQ(bytes[base + 8], 2u);
    EXPECT_EQ(test::le16(bytes, base + 9), 0u);
    EXPECT_EQ(bytes.size(), base + 11);
  }
}

TEST(DocumentHeaderTest, ChainStartsWhereAReaderLooksForIt) {
  struct Case {
    uint8_t version;
    uint16_t flag;
    int16_t length;
    size_t junk;
    size_t chainStart;
  };
  // With version 4 and length 10, the length field is at 305 + 38 = 343, and 343 + 2 + 10 + 24 =
  // 379; seven junk bytes move the chain to 386.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 173},   {3, 0, 0, 0, 305},  {8, 0, 0, 0, 309},
      {1, 1, 0, 0, 369},   {4, 1, 10, 0, 379}, {4, 1, 10, 7, 386},
      {5, 1, -24, 0, 345}, {7, 1, 0, 0, 383},  {8, 1, 100, 3, 490},
  };
  for (const Case& c : cases) {
    DocumentHeader header;
    header.version = c.version;
    header.extraAreaFlag = c.flag;
    header.extraLength = c.length;
    // The filler equals the first magic byte, so the scan has to compare all four bytes to pass
    // it.
    header.junkBeforeChain = Bytes(c.junk, 0x5A);
    Bytes bytes = EncodeDocumentHeader(header);
    EXPECT_EQ(bytes.size(), c.chainStart) << int{c.version} << " L=" << c.length;
    // A block magic right after the header is where the scan stops.
    bytes.insert(bytes.end(), {0x5A, 0xFE, 0xF0, 0x0D});
    EXPECT_EQ(test::chainStart(bytes), c.chainStart) << int{c.version} << " L=" << c.length;
  }
}

}  // namespace
}  // namespace jw::docwriter
