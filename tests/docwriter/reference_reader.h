// A small reader of document files, written apart from the writer so that round trips check the
// writer against a second reading of the format rather than against itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jw::test {

using Bytes = std::vector<uint8_t>;

uint16_t le16(const Bytes& b, size_t at);
uint32_t le32(const Bytes& b, size_t at);

// Decodes run-length data from `at` until `length` bytes are produced or the input ends.
Bytes rleDecode(const Bytes& file, size_t at, size_t length);

struct ReadBlock {
  uint32_t position, magic;
  int32_t next;
  uint32_t stream;
  uint16_t flags, number;
  uint32_t length;
  Bytes data;
};

// Where the chain starts, as a reader finds it from the fixed header.
uint32_t chainStart(const Bytes& file);
// Follows next-block positions from `start` (at most `limit` blocks, so loops end).
std::vector<ReadBlock> readChain(const Bytes& file, uint32_t start, size_t limit = 10000);
const ReadBlock* findBlock(const std::vector<ReadBlock>& chain, uint32_t stream, uint16_t number);

struct TextOf {
  Bytes records;  // record stream, blocks in index order
  Bytes text;     // character stream, blocks in index order
  std::vector<uint16_t> recordCounts;
};

// Collects the text and record streams through the text header's index tables.
std::optional<TextOf> readText(const Bytes& file);

// Renders a record stream and its character stream as one string: each record as a token
// ("<b>", "</b>", "{tab}", "{fmt 2}", ...), each character it owns after it, "|" for text code 13.
// The three opening records are checked and not rendered; a mismatch gives "bad opening".
// A run reaching N characters past the end of the text shows as "{past N}", text that no record
// owns as "{unowned N}".
std::string render(const Bytes& records, const Bytes& text);

}  // namespace jw::test
