// VwStreamRead: runs, block boundaries, the end of the streams and the host's answers to breaks.
#include <gtest/gtest.h>

#include "tests/support/generated_documents.h"
#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

using docwriter::BlockOrder;
using docwriter::Document;

const std::string kEnd = "SOOutBreak 2 0";

TEST(ReadLoop, LongRunOwnsValueCharacters) {
  const Lines body =
      ReadBody(RawDocument({{0, 0xAA, 300}, {16, 0, 0}}, std::string(300, 'a') + "b"));
  EXPECT_EQ(
      body,
      Concat({ReadStart(), Repeat("SOOutChar 97", 300), {"SOOutSpecial 4", "SOOutChar 98", kEnd}}));
}

// A break request with an empty run ends the pass after the first character of the next run.
TEST(ReadLoop, BreakRequestWithAnEmptyRun) {
  const Lines body = ReadBody(RawDocument({{14, 0, 0}, {37, 3, 5}}, "abcd"));
  EXPECT_EQ(body, Concat({ReadStart(),
                          {"SOOutFontById 5", "SOOutChar 97", "SOOutBreak 1 0", "SOOutChar 98",
                           "SOOutChar 99", "SOOutChar 100", kEnd}}));
}

// When the record stream runs out exactly one more character is read before the break of kind
// 2; a host that goes on gets the rest of the character stream, then a kind-2 break per call.
TEST(ReadLoop, RecordStreamEndsBeforeTheCharacterStream) {
  int answers = 0;
  RecordingHost::Options options;
  options.policy = BreakPolicy::kCallback;
  options.onBreak = [&answers](std::uint16_t, std::int32_t) -> std::uint16_t {
    return ++answers < 3 ? 0 : 1;
  };
  RecordingHost host(RawDocument({{1, 1, 0}}, "abcd"), options);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  host.ClearTrace();
  host.Read();
  EXPECT_EQ(host.trace(), Concat({ReadStart(),
                                  {"SOOutChar 97", "SOOutChar 98", kEnd, "SOOutChar 99",
                                   "SOOutChar 100", kEnd, kEnd}}));
  // Every later call ends at once with another break of kind 2.
  host.ClearTrace();
  host.Read();
  EXPECT_EQ(host.trace(), Concat({ReadStart(), {kEnd}}));
}

// The same records and characters, cut into blocks in different ways, give the same trace: runs
// go on across text blocks, empty record blocks are passed over, and a record block whose data
// ends before its count is left for the next one.
TEST(ReadLoop, BlockLayoutsDoNotChangeTheTrace) {
  struct Layout {
    const char* name;
    docwriter::BlockSizes blocks;
    std::map<size_t, std::uint16_t> counts;
  };
  docwriter::BlockSizes one;
  one.textBlockSize = 1;
  one.recordsPerBlock = 1;
  one.firstRecordBlocks = {3};
  const Layout layouts[] = {
      {"one block each", {}, {}},
      {"text blocks of 3", {3, 256, {}, {}, BlockOrder::kTextFirst}, {}},
      {"text blocks of 1, records first", {1, 256, {}, {}, BlockOrder::kRecordsFirst}, {}},
      {"one byte and one record per block, interleaved",
       {1, 1, {}, {3}, BlockOrder::kInterleaved},
       {}},
      {"empty record blocks",
       {5, 256, {2, 0, 7}, {3, 0, 0, 2, 0, 1, 0}, BlockOrder::kTextFirst},
       {}},
      {"record blocks shorter than their counts",
       {4, 2, {}, {4}, BlockOrder::kInterleaved},
       {{0, 9}, {1, 3}, {2, 0x7FFF}}},
  };
  const Records body = {{34, 4, 1}, {0, 0xAA, 6}, {16, 0, 0}, {48, 3, 7}, {1, 2, 0}, {14, 2, 0}};
  const std::string text =
      "Bold"
      "runs o"
      "x\x05y"
      "\rz"
      "cd"
      "!";
  const Lines expected = Concat({ReadStart(), {"SOOutProperty 8 2 1 0", "SOOutChar 66",
                                               "SOOutChar 111",         "SOOutChar 108",
                                               "SOOutChar 100",         "SOOutChar 114",
                                               "SOOutChar 117",         "SOOutChar 110",
                                               "SOOutChar 115",         "SOOutChar 32",
                                               "SOOutChar 111",         "SOOutSpecial 4",
                                               "SOOutChar 120",         "SOOutSpecial 9",
                                               "SOOutChar 121",         "SOOutBreak 1 0",
                                               "SOOutChar 122",         "SOOutChar 99",
                                               "SOOutBreak 1 0",        "SOOutChar 100",
                                               "SOOutChar 33",          kEnd}});
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    Document doc = BaseDocument();
    doc.blocks = layout.blocks;
    doc.damage.recordCounts = layout.counts;
    doc.SetRawStreams(WithOpening(body), TextBytes(text));
    EXPECT_EQ(ReadBody(doc.Serialize()), expected);
  }
}

// Answering 1 to every break: each call starts again with the height, the font, the attributes
// in force and the paragraph format.
TEST(ReadLoop, EveryCallReportsTheFormattingInForce) {
  Document doc = BaseDocument();
  docwriter::ParagraphFormat indented;
  indented.leftIndent = 720;
  ASSERT_EQ(AddFormat(doc, indented), 3);
  doc.content().Paragraph(kBodyFormat).Height(28).Font(2).Bold(true).Italic(true).Text("One");
  doc.content().Paragraph(3).Text("Two");
  doc.content().Paragraph(3).Italic(false).Text("Three");
  RecordingHost host(doc.Serialize());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  const Lines indentedFormat = {"SOOutProperty 13 720 0 720", "SOOutProperty 12 1 0 0",
                                "SOOutParaSpacing 2 240 0 0", "SOOutProperty 21 0 0 0",
                                "SOOutProperty 23 0 0 0"};
  const Lines inForce = {"SOOutCharHeight 28", "SOOutFontById 2", "SOOutProperty 8 2 1 0",
                         "SOOutProperty 8 3 1 0"};
  const Lines reads[] = {
      Concat({ReadStart(),
              {"SOOutCharHeight 28", "SOOutFontById 2", "SOOutProperty 8 2 1 0",
               "SOOutProperty 8 3 1 0", "SOOutChar 79", "SOOutChar 110", "SOOutChar 101",
               "SOOutBreak 1 0"}}),
      Concat({inForce,
              indentedFormat,
              {"SOOutChar 84", "SOOutChar 119", "SOOutChar 111", "SOOutBreak 1 0"}}),
      Concat({inForce,
              indentedFormat,
              {"SOOutProperty 8 3 0 0", "SOOutChar 84", "SOOutChar 104", "SOOutChar 114",
               "SOOutChar 101", "SOOutChar 101", "SOOutBreak 1 0"}}),
      Concat({{"SOOutCharHeight 28", "SOOutFontById 2", "SOOutProperty 8 2 1 0"},
              indentedFormat,
              {kEnd}}),
  };
  for (const Lines& expected : reads) {
    host.ClearTrace();
    EXPECT_EQ(host.Read(), 0);
    EXPECT_EQ(host.trace(), expected);
  }
}

// Without a registered SOOutBreak every break returns to the host.
TEST(ReadLoop, UnregisteredBreakRoutineReturnsAtEveryBreak) {
  RecordingHost::Options options;
  options.registerBreak = false;
  RecordingHost host(RawDocument({{1, 4, 0}}, "a\rb\rc"), options);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  std::string perCall;
  for (int i = 0; i < 4; ++i) {
    host.ClearTrace();
    EXPECT_EQ(host.Read(), 0);
    perCall += CharsOf(host.trace()) + "|";
  }
  EXPECT_EQ(perCall, "a|b|c||");
}

// A host that never stops reading after the end: the block counter saturates, and every call
// still ends with a break of kind 2.
TEST(ReadLoop, ReadingOnAfterTheEndSaturatesTheTextBlockNumber) {
  RecordingHost::Options options;
  options.policy = BreakPolicy::kCallback;
  int breaks = 0;
  options.onBreak = [&breaks](std::uint16_t kind, std::int32_t) -> std::uint16_t {
    EXPECT_EQ(kind, 2);
    return ++breaks < 40000 ? 0 : 1;
  };
  options.maxOutputCalls = 1000000;
  RecordingHost host(RawDocument({}, ""), options);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  host.Read();
  EXPECT_EQ(breaks, 40000);
  EXPECT_EQ(PositionField<std::int16_t>(host.Save(), offsetof(StreamPosition, textBlockNumber)),
            32767);
  host.ClearTrace();
  host.options().policy = BreakPolicy::kReturnAlways;
  host.Read();
  EXPECT_EQ(host.trace().back(), kEnd);
}

}  // namespace
}  // namespace jw::test

namespace jw::test {
namespace {

// How the host's stream delivers the bytes never shows: one byte per Read, a few bytes per
// Read, or whole windows all give the same reading.
TEST(ReadLoop, ShortReadsOfTheStreamDoNotChangeTheTrace) {
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes document = GeneratedDocument(seed);
    RecordingHost::Options whole = RecordingHost::WithPolicy(BreakPolicy::kContinueParagraphs);
    const Reading expected = ReadDocument(document, whole);
    ASSERT_TRUE(expected.ended);
    for (std::uint32_t perRead : {1u, 7u, 100u}) {
      RecordingHost::Options shortReads = whole;
      shortReads.faults.maxBytesPerRead = perRead;
      const Reading reading = ReadDocument(document, shortReads);
      EXPECT_EQ(reading.open, expected.open) << perRead;
      EXPECT_EQ(reading.section, expected.section) << perRead;
      EXPECT_EQ(reading.trace, expected.trace) << perRead << " bytes per Read";
    }
  }
}

}  // namespace
}  // namespace jw::test
