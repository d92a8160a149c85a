// Damaged documents through the conversion service: a reading that ends early is partial and
// never ok, and salvage recovers text that is always the document's own, in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/conversion_service.h"
#include "docwriter/document.h"
#include "tests/support/documents.h"

namespace jw::convert {
namespace {

namespace dw = jw::docwriter;

const host::FilterLibrary& Filter() {
  static const host::FilterLibrary filter =
      host::FilterLibrary::Load(std::filesystem::path(JWFILTER_LIBRARY_PATH));
  return filter;
}

dw::Document ManyBlocks(std::uint8_t version = 3) { return test::ManyBlockDocument(version); }

struct Converted {
  Outcome outcome;
  std::string text;
};

Converted Convert(const dw::Bytes& bytes, bool salvage, std::uint64_t budget = 0) {
  StringOutput output(budget);
  ConversionRequest request;
  request.documentName = "doc.jw";
  request.salvage = salvage;
  const auto open = [&bytes] { return std::make_unique<host::MemoryStream>(bytes); };
  Converted c{ConvertDocument(Filter(), open, output, request), {}};
  c.text = output.text();
  return c;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
  auto it = whole.begin();
  for (const char c : part) {
    it = std::find(it, whole.end(), c);
    if (it == whole.end()) return false;
    ++it;
  }
  return true;
}

std::size_t Letters(const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return c != '\n'; }));
}

dw::Bytes WithMagicLost(dw::Document doc, dw::BlockId block) {
  doc.damage.wrongMagic.push_back(block);
  return doc.serialize();
}

TEST(Salvage, AReadingThatEndsEarlyIsPartialAndKeepsWhatItRead) {
  const dw::Document doc = ManyBlocks();
  const std::string whole = Convert(doc.serialize(), false).text;
  dw::Document truncated = doc;
  truncated.damage.truncateAt = doc.serialize().size() * 7 / 10;
  struct Case {
    const char* what;
    dw::Bytes bytes;
    std::string message;
  };
  // Blocks of the text stream: 1 the text header, then text and record blocks in turn from 2.
  const Case cases[] = {
      {"a text block lost", WithMagicLost(doc, {doc.streams.text, 6}),
       "doc.jw: damaged document: the text ends at text block 2 of 15"},
      {"a record block lost", WithMagicLost(doc, {doc.streams.text, 7}),
       "doc.jw: damaged document: the text ends at text block 3 of 15"},
      {"cut short", truncated.serialize(),
       "doc.jw: damaged document: the text ends at text block 8 of 15; the file ends before the "
       "text does"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted partial = Convert(c.bytes, false);
    EXPECT_EQ(partial.outcome.error, host::ErrorCategory::kDamaged);
    EXPECT_EQ(StatusName(partial.outcome), "partial");
    EXPECT_EQ(ExitCodeFor(partial.outcome), kExitDamaged);
    EXPECT_EQ(partial.outcome.message, c.message);
    EXPECT_TRUE(partial.outcome.hasOutput());
    EXPECT_FALSE(partial.text.empty());
    EXPECT_LT(partial.outcome.textBlocksRead, partial.outcome.textBlocks);
  }
}

TEST(Salvage, RecoversTheDocumentsOwnTextInItsOrder) {
  for (const std::uint8_t version : {0, 3, 8}) {
    SCOPED_TRACE(static_cast<int>(version));
    const dw::Document doc = ManyBlocks(version);
    const dw::Bytes original = doc.serialize();
    const std::string whole = Convert(original, false).text;
    dw::Bytes headerLost = original;
    std::fill_n(headerLost.begin(), 40, 0xA5);
    auto built = doc.build();
    built.chain.at(*built.chain.find(doc.streams.text, 1)).streamId = 0x7777;
    dw::Document truncated = doc;
    truncated.damage.truncateAt = original.size() / 2;
    struct Case {
      const char* what;
      dw::Bytes bytes;
      bool allOfIt;
      const char* says;
    };
    const Case cases[] = {
        {"header overwritten", headerLost, true, "from 15 text blocks of 15"},
        {"text header lost", dw::Document::serialize(built, doc.rle), true, "was inferred"},
        {"a text block lost", WithMagicLost(doc, {doc.streams.text, 6}), false,
         "from 14 text blocks of 15"},
        {"cut in half", truncated.serialize(), false, "text blocks of 15"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Converted salvaged = Convert(c.bytes, true);
      EXPECT_EQ(StatusName(salvaged.outcome), "salvaged");
      EXPECT_EQ(ExitCodeFor(salvaged.outcome), kExitDamaged);
      EXPECT_NE(salvaged.outcome.message.find(c.says), std::string::npos)
          << salvaged.outcome.message;
      EXPECT_TRUE(IsSubsequence(salvaged.text, whole)) << salvaged.text;
      if (c.allOfIt) {
        EXPECT_EQ(Letters(salvaged.text), Letters(whole));
      }
      EXPECT_GT(salvaged.outcome.blocksUsed, 0);
    }
  }
}

TEST(Salvage, LeavesWholeDocumentsAndOtherFilesAlone) {
  const dw::Bytes original = ManyBlocks().serialize();
  const Converted plain = Convert(original, false);
  const Converted asked = Convert(original, true);
  EXPECT_TRUE(asked.outcome.ok());
  EXPECT_EQ(asked.text, plain.text);

  const dw::Bytes junk(2000, 0x41);
  const Converted notOne = Convert(junk, true);
  EXPECT_EQ(notOne.outcome.error, host::ErrorCategory::kNotThisFormat);
  EXPECT_FALSE(notOne.outcome.hasOutput());
}

TEST(Salvage, IsBoundedByTheOutputLimit) {
  // Cut short so that the normal reading fails and the salvage decodes the bomb's long run.
  dw::Document doc = ManyBlocks();
  doc.setRawStreams({{dw::record_type::kLongRun, dw::kLongRunMarker, 0},
                     {dw::record_type::kStreamMarker, 0, 0},
                     {dw::record_type::kParagraphFormat, 0, dw::kFirstFormatNumber}},
                    dw::Bytes(5000, 'A'));
  const dw::Bytes bytes = WithMagicLost(doc, {doc.streams.text, 1});
  const Converted stopped = Convert(bytes, true, 1000);
  EXPECT_EQ(stopped.outcome.error, host::ErrorCategory::kLimitExceeded);
  EXPECT_LE(stopped.text.size(), 1000u);
}

}  // namespace
}  // namespace jw::convert
