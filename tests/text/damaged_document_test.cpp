// Damaged documents: whatever is missing or wrong, a reading ends with a break of kind 2.
#include <gtest/gtest.h>

#include "tests/support/generated_documents.h"
#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

using docwriter::BlockId;
using docwriter::Document;
using docwriter::Loop;

// The reading goes on past paragraph breaks, and the cap on output calls turns an endless walk
// through a damaged chain into a failed check instead of a hanging test.
RecordingHost::Options Bounded() {
  RecordingHost::Options o = RecordingHost::WithPolicy(BreakPolicy::kContinueParagraphs);
  o.maxOutputCalls = 50000;
  return o;
}

// Opened and started, a reading must end with a break of kind 2 within the bound.
void ExpectEnds(const Bytes& file) {
  const Reading r = ReadDocument(file, Bounded());
  // Refusing the file at the open or at the section start is a valid outcome too, so nothing more
  // is checked then.
  if (r.open != 0 || r.section != 0) return;
  EXPECT_FALSE(r.limitReached);
  EXPECT_TRUE(r.ended);
  // Stops here on an empty trace, because back() on an empty vector is undefined.
  ASSERT_FALSE(r.trace.empty());
  EXPECT_EQ(r.trace.back(), "SOOutBreak 2 0");
}

Document Sample() {
  Document doc = BaseDocument();
  doc.AddFont({0x22, "Times"});
  docwriter::ParagraphFormat f;
  f.leftIndent = 360;
  const std::uint16_t three = AddFormat(doc, f);
  // Small blocks spread six paragraphs of 55 characters over many text and record blocks, so that
  // damage can hit the middle of a reading.
  doc.blocks.textBlockSize = 16;
  doc.blocks.recordsPerBlock = 4;
  // The cases below rely on this order: after the text header, block 1, blocks 4 and 6 hold text
  // and blocks 3 and 5 hold records.
  doc.blocks.order = docwriter::BlockOrder::kInterleaved;
  // Even i takes the body format and odd i the indented one, so each paragraph changes the format;
  // bold is on for i = 0 and 3.
  for (int i = 0; i < 6; ++i)
    doc.content()
        .Paragraph(i % 2 ? three : kBodyFormat)
        .Bold(i % 3 == 0)
        .Text("Paragraph text ")
        .Text(std::string(40, 'x'));
  return doc;
}

TEST(DamagedDocument, EveryTruncationEnds) {
  const Bytes whole = Sample().Serialize();
  // Runs from the empty file up to and including the whole one, so the undamaged document has to
  // pass as well.
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    ExpectEnds(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST(DamagedDocument, DamageTable) {
  // Sample keeps the default stream ids, so a fresh Document gives the id its blocks carry.
  const std::uint32_t text = Document().streams.text;
  struct Case {
    const char* name;
    std::function<void(Document&)> damage;
  };
  const Case cases[] = {
      {"text block without data",
       [&](Document& d) {
         d.damage.withoutData = {{text, 4}};
       }},
      {"record block without data",
       [&](Document& d) {
         d.damage.withoutData = {{text, 3}};
       }},
      {"wrong magic in a text block",
       [&](Document& d) {
         d.damage.wrongMagic = {{text, 6}};
       }},
      {"wrong magic in the text header",
       [&](Document& d) {
         d.damage.wrongMagic = {{text, 1}};
       }},
      {"text index outside the header", [](Document& d) { d.damage.textIndexOffset = 500; }},
      {"record index outside the header", [](Document& d) { d.damage.recordIndexOffset = 500; }},
      {"negative index offsets",
       [](Document& d) {
         // Read as signed 16-bit values, these are -32768 and -16.
         d.damage.textIndexOffset = 0x8000;
         d.damage.recordIndexOffset = 0xFFF0;
       }},
      {"more text blocks than listed", [](Document& d) { d.damage.textBlockCount = 0x7FFF; }},
      {"more record blocks than listed", [](Document& d) { d.damage.recordBlockCount = 0x7FFF; }},
      {"record blocks shorter than their counts",
       [](Document& d) {
         // Each count claims 32767 records, where Sample puts at most 4 in a block.
         for (size_t k = 0; k < 40; ++k) d.damage.recordCounts[k] = 0x7FFF;
       }},
      {"missing formats",
       [](Document& d) {
         // These are the two formats the paragraphs of Sample use, so no paragraph finds its own.
         d.damage.missingFormats = {2, 3};
       }},
      {"false font count", [](Document& d) { d.damage.fontCount = 300; }},
      {"text block naming itself next",
       [&](Document& d) {
         d.damage.loop = {{{text, 4}, Loop::kToItself}};
       }},
      {"record block in a two-block cycle",
       [&](Document& d) {
         d.damage.loop = {{{text, 5}, Loop::kTwoBlockCycle}};
       }},
      {"last block naming the chain start",
       [&](Document& d) {
         d.damage.loop = {{{text, 10}, Loop::kToChainStart}};
       }},
      {"truncated after the text header", [](Document& d) { d.damage.truncateAt = 600; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Sample for each case keeps the damage of one from leaking into the next.
    Document doc = Sample();
    c.damage(doc);
    ExpectEnds(doc.Serialize());
  }
}

// Blocks whose coded data is shorter than their decoded length says, or broken inside a run.
TEST(DamagedDocument, ShortAndBrokenBlockData) {
  const std::uint32_t text = Document().streams.text;
  struct Case {
    const char* name;
    std::function<void(docwriter::Block&)> damage;
  };
  const Case cases[] = {
      {"decoded length larger", [](docwriter::Block& b) { b.decodedLength = 60000; }},
      {"decoded length 0", [](docwriter::Block& b) { b.decodedLength = 0; }},
      {"coded data cut short",
       [](docwriter::Block& b) {
         // Only the coded bytes are halved; decodedLength is left alone, so the input runs out
         // before the promised length is reached.
         Bytes coded = docwriter::Encode(b.data);
         coded.resize(coded.size() / 2);
         b.encoded = coded;
       }},
      {"escape at the end",
       [](docwriter::Block& b) {
         // The escape is the last byte, so the run it announces has neither count nor value.
         b.encoded = Bytes{'a', docwriter::kRunEscape};
       }},
      {"run of 2^40 bytes",
       [](docwriter::Block& b) {
         // The length does not fit in 32 bits: a counter of that width would wrap to 0.
         b.encoded = docwriter::EncodeItems(
             std::vector{docwriter::RleItem::Run(std::uint64_t{1} << 40, 'z')});
       }},
  };
  for (const Case& c : cases) {
    // Takes in the text header as well as text and record blocks, each damaged on its own.
    for (std::uint16_t block = 1; block <= 6; ++block) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      Document doc = Sample();
      // The damage goes into the built chain, after the blocks are laid out and before they are
      // serialized, so the other blocks stay intact.
      docwriter::BuiltDocument built = doc.Build();
      auto index = built.chain.Find(text, block);
      ASSERT_TRUE(index.has_value());
      c.damage(built.chain.at(*index));
      ExpectEnds(Document::Serialize(built));
    }
  }
}

// Generated documents cut at a few places.
TEST(DamagedDocument, GeneratedDocumentsCutShort) {
  for (std::uint32_t seed = 100; seed < 130; ++seed) {
    const Bytes whole = GeneratedDocument(seed);
    // The last cut drops just 7 bytes, which damages only the tail of the file, while the other
    // two lose most or half of it.
    for (std::size_t size : {whole.size() / 3, whole.size() / 2, whole.size() - 7}) {
      SCOPED_TRACE(std::to_string(seed) + " cut at " + std::to_string(size));
      ExpectEnds(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    }
  }
}

}  // namespace
}  // namespace jw::test
