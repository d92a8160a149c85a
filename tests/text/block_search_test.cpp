// The search for text and record blocks resumes from the block found last when the wanted
// number is higher. That must answer exactly what a search from the text header answers, in
// any order of selection, also when the remembered block lies ahead of the one wanted, and also
// on chains whose blocks are damaged.
#include <gtest/gtest.h>
#include <jwfilter/host_abi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "filter/interface/instance.h"
#include "filter/text/text_ops.h"
#include "host/host_stream.h"
#include "tests/support/generated_documents.h"
#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

struct OpenDocument {
  explicit OpenDocument(const Bytes& bytes) : stream(bytes) {
    in = static_cast<FilterInstance*>(VwAllocProc());
    opened = VwStreamOpen(stream.handle(), nullptr, nullptr, nullptr, in) == 0 &&
             VwStreamSection(nullptr, in) == 0;
  }
  ~OpenDocument() { VwFreeProc(in); }
  host::MemoryStream stream;
  FilterInstance* in = nullptr;
  bool opened = false;
};

struct Selected {
  std::int32_t position;
  BlockReaderState state;
  std::int16_t recordsLeft;
  // A search that fails leaves the reader as it was, so then only the answer is compared.
  bool operator==(const Selected& o) const {
    return position == o.position && recordsLeft == o.recordsLeft &&
           (position == -1 || std::memcmp(&state, &o.state, sizeof state) == 0);
  }
};

Selected SelectText(FilterInstance& in, std::int16_t k) {
  in.reading.position.textBlockNumber = k;
  const std::int32_t found = SelectTextBlock(in.reading, in.search);
  return {found, in.reading.position.textState, 0};
}

Selected SelectRecord(FilterInstance& in, std::int16_t k) {
  in.reading.position.recordBlockNumber = k;
  const std::int32_t found = SelectRecordBlock(in.reading, in.search);
  return {found, in.reading.position.recordState, in.reading.position.recordsLeft};
}

// Selects every text and record block in reading order, then shuffled (going back to an earlier
// block must not start from the remembered one, which lies ahead of it), each time comparing
// with a fresh instance that remembers nothing.
void ExpectResumedSearchesAnswerAsFromTheTextHeader(const OpenDocument& doc, const Bytes& bytes,
                                                    std::uint32_t seed) {
  const std::int16_t texts = doc.in->reading.textStream.textBlockCount;
  const std::int16_t records = doc.in->reading.textStream.recordBlockCount;

  FilterInstance& in = *doc.in;
  std::vector<std::pair<bool, std::int16_t>> order;
  for (std::int16_t k = 0; k < std::max(texts, records); ++k) {
    if (k < texts) order.emplace_back(true, k);
    if (k < records) order.emplace_back(false, k);
  }
  std::vector<std::pair<bool, std::int16_t>> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
  order.insert(order.end(), shuffled.begin(), shuffled.end());

  for (const auto& [text, k] : order) {
    OpenDocument fresh(bytes);
    const Selected expected = text ? SelectText(*fresh.in, k) : SelectRecord(*fresh.in, k);
    const Selected got = text ? SelectText(in, k) : SelectRecord(in, k);
    EXPECT_EQ(got, expected) << (text ? "text" : "record") << " block " << k;
  }
}

TEST(BlockSearch, ResumedSearchesAnswerAsSearchesFromTheTextHeader) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes bytes = GeneratedDocument(seed);
    OpenDocument doc(bytes);
    ASSERT_TRUE(doc.opened);
    ExpectResumedSearchesAnswerAsFromTheTextHeader(doc, bytes, seed);
  }
}

// File positions of the headers of the text stream's blocks after its first, along the chain.
std::vector<std::size_t> TextStreamBlockHeaders(const Bytes& bytes) {
  OpenDocument doc(bytes);
  const std::uint32_t text = doc.in->reading.document.textStreamId;
  std::vector<std::size_t> found;
  std::int32_t at = doc.in->reading.document.chainStart;
  for (int steps = 0;
       at > 0 && static_cast<std::size_t>(at) + kBlockHeaderSize <= bytes.size() && steps < 100000;
       ++steps) {
    BlockHeader h;
    std::memcpy(&h, bytes.data() + at, sizeof h);
    if (h.magic != kBlockMagic) break;
    if (h.streamId == text && h.blockNumber > 1) found.push_back(static_cast<std::size_t>(at));
    at = h.nextBlock;
  }
  return found;
}

// A bit flipped in the stream id of a text or record block: the search for its number still
// takes it, and a search resumed there must not walk past it where one from the text header
// stops.
TEST(BlockSearch, ResumedSearchesAnswerAsSearchesFromTheTextHeaderOnDamagedChains) {
  int searched = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    const Bytes whole = GeneratedDocument(seed);
    const std::vector<std::size_t> headers = TextStreamBlockHeaders(whole);
    ASSERT_FALSE(headers.empty());
    for (std::size_t pick : {headers.size() / 3, headers.size() / 2, headers.size() - 1}) {
      SCOPED_TRACE(std::to_string(seed) + ", block header at " + std::to_string(headers[pick]));
      Bytes damaged = whole;
      damaged[headers[pick] + offsetof(BlockHeader, streamId)] ^= 0x04;
      // A damaged block among those the section start primes leaves nothing to search.
      OpenDocument doc(damaged);
      if (!doc.opened) continue;
      ++searched;
      ExpectResumedSearchesAnswerAsFromTheTextHeader(doc, damaged, seed);
    }
  }
  EXPECT_GT(searched, 20);
}

}  // namespace
}  // namespace jw::test
