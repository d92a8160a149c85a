// The search for text and record blocks resumes from the block found last when the wanted
// number is higher. That must answer exactly what a search from the text header answers, in
// any order of selection, also when the remembered block lies ahead of the one wanted.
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
#include "tests/text/generated_documents.h"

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
  bool operator==(const Selected& o) const {
    return position == o.position && recordsLeft == o.recordsLeft &&
           std::memcmp(&state, &o.state, sizeof state) == 0;
  }
};

Selected SelectText(FilterInstance& in, std::int16_t k) {
  in.position.textBlockNumber = k;
  const std::int32_t found = SelectTextBlock(in);
  return {found, in.position.textState, 0};
}

Selected SelectRecord(FilterInstance& in, std::int16_t k) {
  in.position.recordBlockNumber = k;
  const std::int32_t found = SelectRecordBlock(in);
  return {found, in.position.recordState, in.position.recordsLeft};
}

TEST(BlockSearch, ResumedSearchesAnswerAsSearchesFromTheTextHeader) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes bytes = GeneratedDocument(seed);
    OpenDocument doc(bytes);
    ASSERT_TRUE(doc.opened);
    const std::int16_t texts = doc.in->textStream.textBlockCount;
    const std::int16_t records = doc.in->textStream.recordBlockCount;

    // In reading order, then shuffled: going back to an earlier block must not start from the
    // remembered one, which lies ahead of it.
    std::vector<std::pair<bool, std::int16_t>> order;
    for (std::int16_t k = 0; k < std::max(texts, records); ++k) {
      if (k < texts) order.emplace_back(true, k);
      if (k < records) order.emplace_back(false, k);
    }
    std::vector<std::pair<bool, std::int16_t>> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    order.insert(order.end(), shuffled.begin(), shuffled.end());

    for (const auto& [text, k] : order) {
      OpenDocument fresh(bytes);  // nothing remembered: the search starts at the text header
      const Selected expected = text ? SelectText(*fresh.in, k) : SelectRecord(*fresh.in, k);
      const Selected got = text ? SelectText(*doc.in, k) : SelectRecord(*doc.in, k);
      EXPECT_EQ(got, expected) << (text ? "text" : "record") << " block " << k;
    }
  }
}

}  // namespace
}  // namespace jw::test
