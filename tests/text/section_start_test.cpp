// VwStreamSection: the section start, the font table, the text header and the opening records.
#include <gtest/gtest.h>

#include <cstddef>

#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

using docwriter::Document;
using docwriter::Font;

struct SectionResult {
  std::int32_t result;
  Lines trace;
  Position position;
};

// The trace is not cleared after Open, so it holds every call made up to the end of the section
// start. The position is saved even when Section fails, so callers check the result before they
// use it.
SectionResult StartSection(const Bytes& file) {
  RecordingHost host(file);
  EXPECT_EQ(host.Open(), 0);
  SectionResult r;
  r.result = host.Section();
  r.trace = host.trace();
  r.position = host.Save();
  return r;
}

// The complete trace of a section start that finds its font block. The begin and end calls are
// there even when the table has no entries.
Lines FontTable(const Lines& entries) {
  return Concat({{"SOOutSectionStart 0 0 0", "SOBeginFontTable"}, entries, {"SOEndFontTable"}});
}

struct FontCase {
  const char* name;
  std::vector<Font> fonts;
  std::optional<std::uint16_t> fontCount;  // written instead of the number of fonts
  Lines entries;
};

class FontTableTest : public testing::TestWithParam<FontCase> {};

TEST_P(FontTableTest, ReportsEveryEntryThenTheText) {
  const FontCase& c = GetParam();
  Document doc = BaseDocument();
  for (const Font& f : c.fonts) doc.AddFont(f);
  // An empty optional leaves the count as the document builder wrote it.
  doc.damage.fontCount = c.fontCount;
  doc.content().Paragraph(kBodyFormat).Text("x");
  const SectionResult r = StartSection(doc.Serialize());
  EXPECT_EQ(r.result, 0);
  // The whole trace is compared, so this also shows that the section start delivers no characters;
  // they come with the first read.
  EXPECT_EQ(r.trace, FontTable(c.entries));
}

// Exactly thirty letters, the longest name reported. One more letter makes the name that must be
// cut.
const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
// The trace writes an unprintable byte as a backslash, an x and two hex digits, so each of the
// thirty bytes adds four characters here.
std::string Bytes30Of0xFF() {
  std::string s;
  for (int i = 0; i < 30; ++i) s += "\\xff";
  return s;
}

// The second number of an entry is 4096 plus the font's code byte: 0x22 gives 4130, 0x00 gives
// 4096 and 0xFF gives 4351. Entries read from past the block therefore show 4351 and a name of
// thirty 0xFF bytes, since no zero byte ends it earlier.
INSTANTIATE_TEST_SUITE_P(
    Section, FontTableTest,
    testing::Values(FontCase{"NoFonts", {}, std::nullopt, {}},
                    FontCase{"CodesAndIndicesInFileOrder",
                             {{0x22, "Times"}, {0xFF, "Courier"}, {0x00, ""}},
                             std::nullopt,
                             {"SOOutFontEntry 0 4130 \"Times\"",
                              "SOOutFontEntry 1 4351 \"Courier\"", "SOOutFontEntry 2 4096 \"\""}},
                    FontCase{"ThirtyOneLettersGiveTheFirstThirty",
                             {{0x01, k30 + "e"}},
                             std::nullopt,
                             {"SOOutFontEntry 0 4097 \"" + k30 + "\""}},
                    FontCase{"NameBytesPassedThrough",
                             {{0x10, "A\"B\\C\xe9\x01"}},
                             std::nullopt,
                             {"SOOutFontEntry 0 4112 \"A\\\"B\\\\C\\xe9\\x01\""}},
                    // Entries past the end of the block read 0xFF for every byte.
                    FontCase{"EntriesPastTheBlockEnd",
                             {{0x22, "Times"}},
                             std::uint16_t{3},
                             {"SOOutFontEntry 0 4130 \"Times\"",
                              "SOOutFontEntry 1 4351 \"" + Bytes30Of0xFF() + "\"",
                              "SOOutFontEntry 2 4351 \"" + Bytes30Of0xFF() + "\""}}),
    [](const testing::TestParamInfo<FontCase>& info) { return info.param.name; });

// Counts that leave no block to read fail the section, after the whole font table.
TEST(SectionStart, EmptyOrNegativeBlockCountsFailAfterTheFontTable) {
  struct Case {
    const char* name;
    std::optional<std::uint16_t> textCount, recordCount;
  };
  // The counts are taken as signed 16-bit numbers: 0x8000 is -32768 and 0xFFFF is -1. Each case
  // changes one count and leaves the other right, so the failure has a single cause.
  const Case cases[] = {{"text 0", 0, std::nullopt},
                        {"text 0x8000", 0x8000, std::nullopt},
                        {"records 0", std::nullopt, 0},
                        {"records 0xFFFF", std::nullopt, 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = BaseDocument();
    doc.AddFont({0x22, "Times"});
    doc.content().Paragraph(kBodyFormat).Text("x");
    doc.damage.textBlockCount = c.textCount;
    doc.damage.recordBlockCount = c.recordCount;
    const SectionResult r = StartSection(doc.Serialize());
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.trace, FontTable({"SOOutFontEntry 0 4130 \"Times\""}));
  }
}

TEST(SectionStart, OpeningRecordChecks) {
  struct Case {
    const char* name;
    Records opening;
    std::int32_t result;
  };
  // The first record must be type 0, param 0xAA, value 0. The second must be type 21 with param 0,
  // and its value is free. The third must have bit 0x40 set in its type, so 0x40, 0x7F and 0xC0
  // pass while 0x3F and 0x80 fail.
  const Case cases[] = {
      {"documented opening", {{0, 0xAA, 0}, {21, 0, 0}, {0x40, 0, 2}}, 0},
      {"first value 1", {{0, 0xAA, 1}, {21, 0, 0}, {0x40, 0, 2}}, -1},
      {"first param 0xAB", {{0, 0xAB, 0}, {21, 0, 0}, {0x40, 0, 2}}, -1},
      {"first type 1", {{1, 0xAA, 0}, {21, 0, 0}, {0x40, 0, 2}}, -1},
      {"second with any value", {{0, 0xAA, 0}, {21, 0, 1234}, {0x40, 0, 2}}, 0},
      {"second param 1", {{0, 0xAA, 0}, {21, 1, 0}, {0x40, 0, 2}}, -1},
      {"second type 20", {{0, 0xAA, 0}, {20, 0, 0}, {0x40, 0, 2}}, -1},
      {"third type 0x80", {{0, 0xAA, 0}, {21, 0, 0}, {0x80, 0, 2}}, -1},
      {"third type 0x3F", {{0, 0xAA, 0}, {21, 0, 0}, {0x3F, 0, 2}}, -1},
      {"third type 0xC0", {{0, 0xAA, 0}, {21, 0, 0}, {0xC0, 0, 2}}, 0},
      {"third type 0x7F", {{0, 0xAA, 0}, {21, 0, 0}, {0x7F, 0, 2}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = BaseDocument();
    Records records = c.opening;
    // An ordinary record that owns the one character, so that the three opening records are all
    // that differs between cases.
    records.push_back({1, 1, 0});
    doc.SetRawStreams(records, TextBytes("a"));
    EXPECT_EQ(StartSection(doc.Serialize()).result, c.result);
  }
}

TEST(SectionStart, ThirdRecordOwnsTheFirstRunAndNamesItsFormat) {
  Document doc = BaseDocument();
  docwriter::ParagraphFormat right;
  right.alignment = docwriter::Alignment::kRight;
  ASSERT_EQ(AddFormat(doc, right), 3);
  // Param 12 is the run and value 3 the format. The text has thirteen letters, one more than the
  // run.
  doc.SetRawStreams({{0, 0xAA, 0}, {21, 0, 0}, {0x41, 12, 3}}, TextBytes("abcdefghijklm"));
  const Bytes file = doc.Serialize();

  const SectionResult r = StartSection(file);
  ASSERT_EQ(r.result, 0);
  // Nothing has been read yet, so the run still has its full length. A position is a block of
  // bytes, and its fields are found by their offsets in StreamPosition.
  EXPECT_EQ(PositionField<std::uint32_t>(r.position, offsetof(StreamPosition, runCharsLeft)), 12u);
  EXPECT_EQ(PositionField<std::uint16_t>(r.position, offsetof(StreamPosition, formatNumber)), 3);
  EXPECT_EQ(PositionField<std::int16_t>(r.position, offsetof(StreamPosition, textBlockNumber)), 0);
  EXPECT_EQ(PositionField<std::int16_t>(r.position, offsetof(StreamPosition, recordBlockNumber)),
            0);

  // Twelve characters in format 3; the record stream then ends and one more character is read.
  const Lines body = ReadBody(file);
  // A single alignment line means that format 3 was in place before the first read and that the
  // body format was never reported.
  EXPECT_EQ(LinesStartingWith(body, "SOOutProperty 12"), Lines{"SOOutProperty 12 2 0 0"});
  EXPECT_EQ(CharsOf(body), "abcdefghijklm");
  EXPECT_EQ(body.back(), "SOOutBreak 2 0");
}

// Record block 0 with two records: the third check finds none left, passes, and the first run
// and format are those the second record left.
TEST(SectionStart, RecordBlockOfTwoRecordsPassesTheThirdCheck) {
  Document doc = BaseDocument();
  docwriter::ParagraphFormat right;
  right.alignment = docwriter::Alignment::kRight;
  ASSERT_EQ(AddFormat(doc, right), 3);
  // The second record carries value 3, which becomes the format number, and param 0, which leaves
  // an empty run. The third has type 1, without bit 0x40, so the section would fail if the check
  // went on into the next block to find it.
  doc.SetRawStreams({{0, 0xAA, 0}, {21, 0, 3}, {1, 2, 0}}, TextBytes("ab"));
  doc.blocks.firstRecordBlocks = {2, 1};
  const Bytes file = doc.Serialize();
  const SectionResult r = StartSection(file);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(PositionField<std::uint16_t>(r.position, offsetof(StreamPosition, formatNumber)), 3);
  EXPECT_EQ(PositionField<std::uint32_t>(r.position, offsetof(StreamPosition, runCharsLeft)), 0u);
  // Reading does go on into record block 1, where the type 1 record owns both characters.
  const Lines body = ReadBody(file);
  EXPECT_EQ(LinesStartingWith(body, "SOOutProperty 12"), Lines{"SOOutProperty 12 2 0 0"});
  EXPECT_EQ(CharsOf(body), "ab");
}

// Without block 1 of the font stream the font calls are left out and the text still comes.
TEST(SectionStart, MissingFontBlockLeavesOutTheFontCallsOnly) {
  Document doc = BaseDocument();
  doc.AddFont({0x22, "Times"});
  doc.content().Paragraph(kBodyFormat).Text("Hello");
  docwriter::BuiltDocument built = doc.Build();
  const auto font = built.chain.Find(doc.streams.font, 1);
  ASSERT_TRUE(font.has_value());
  // The block stays in the file under number 2, so the search for block 1 of the font stream finds
  // nothing.
  built.chain.at(*font).blockNumber = 2;
  const Bytes file = Document::Serialize(built);

  RecordingHost host(file, RecordingHost::WithPolicy(BreakPolicy::kContinueParagraphs));
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  // Even the begin and end calls of the font table are missing, unlike a table without entries.
  EXPECT_EQ(host.trace(), Lines{"SOOutSectionStart 0 0 0"});
  EXPECT_TRUE(host.ReadToEnd());
  EXPECT_EQ(CharsOf(host.trace()), "Hello");
}

// Version 0 documents have no font fields; every layout version delivers its text.
TEST(SectionStart, EveryVersionDeliversItsText) {
  for (std::uint8_t version = 0; version <= 8; ++version) {
    // Without the cast, the 8-bit version would be printed as a character and not as a number.
    SCOPED_TRACE(static_cast<int>(version));
    Document doc = BaseDocument(version);
    // The switch to bold puts a record boundary inside the paragraph, so both words arrive only if
    // reading goes on from one run to the next.
    doc.content().Paragraph(kBodyFormat).Text("Hello").Bold(true).Text("World");
    const Lines body = ReadBody(doc.Serialize());
    EXPECT_EQ(CharsOf(body), "HelloWorld");
    // One break for the end of the paragraph and one for the end of the document; the bold switch
    // adds none.
    EXPECT_EQ(LinesStartingWith(body, "SOOutBreak"), (Lines{"SOOutBreak 1 0", "SOOutBreak 2 0"}));
  }
}

}  // namespace
}  // namespace jw::test
