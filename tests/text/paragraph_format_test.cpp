// Paragraph formats as the read loop reports them: indents, alignment, spacing and tab stops.
#include <gtest/gtest.h>

#include <optional>

#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

using docwriter::Alignment;
using docwriter::Document;
using docwriter::ParagraphFormat;
using docwriter::TabLeader;
using docwriter::TabType;

// The lines of the first paragraph report of a reading: selector 13 up to selector 23.
Lines FirstFormatReport(const Lines& body) {
  Lines out;
  bool in = false;
  for (const std::string& line : body) {
    if (line.starts_with("SOOutProperty 13 ")) in = true;
    if (in) out.push_back(line);
    if (in && line == "SOOutProperty 23 0 0 0") break;
  }
  return out;
}

// A document whose text is in `format` from the start.
Bytes DocumentIn(const ParagraphFormat& format,
                 const docwriter::PageGeometry& page = {0, 0, 0, 0}) {
  Document doc = BaseDocument();
  doc.page = page;
  const std::uint16_t number = AddFormat(doc, format);
  doc.content().Paragraph(number).Text("x");
  return doc.Serialize();
}

Lines TabStopsOf(const Bytes& file) {
  return LinesStartingWith(FirstFormatReport(ReadBody(file)), "SOOutTabStop");
}

TEST(ParagraphFormat, ReportsIndentsAlignmentAndSpacingInOrder) {
  ParagraphFormat f;
  f.leftIndent = 360;
  f.firstLineOffset = -540;
  f.rightIndent = 720;
  f.spaceBefore = 2;
  f.spaceAfter = 1;
  f.lineSpacing = 3;
  EXPECT_EQ(
      FirstFormatReport(ReadBody(DocumentIn(f))),
      (Lines{"SOOutProperty 13 360 720 -180", "SOOutProperty 12 1 0 0",
             "SOOutParaSpacing 2 360 120 60", "SOOutProperty 21 0 0 0", "SOOutProperty 23 0 0 0"}));
}

TEST(ParagraphFormat, AlignmentCodesMapToHostValues) {
  const std::pair<Alignment, const char*> cases[] = {
      {Alignment::kLeft, "SOOutProperty 12 1 0 0"},
      {Alignment::kCentre, "SOOutProperty 12 3 0 0"},
      {Alignment::kRight, "SOOutProperty 12 2 0 0"},
      {Alignment::kJustified, "SOOutProperty 12 4 0 0"}};
  for (const auto& [alignment, line] : cases) {
    ParagraphFormat f;
    f.alignment = alignment;
    f.rightIndent = 7;  // differs from the default format
    EXPECT_EQ(LinesStartingWith(ReadBody(DocumentIn(f)), "SOOutProperty 12"), Lines{line});
  }
}

// Versions 7 and 8 put a word in front of the format record; earlier versions do not.
TEST(ParagraphFormat, LeadingWordOfVersionsFromSeven) {
  struct Case {
    std::uint8_t version;
    Lines expected;
  };
  const Case cases[] = {
      {6, {"SOOutProperty 13 1 50 101", "SOOutProperty 12 1 0 0"}},
      {7, {"SOOutProperty 13 100 200 150", "SOOutProperty 12 3 0 0"}},
      {8, {"SOOutProperty 13 100 200 150", "SOOutProperty 12 3 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    Document doc = BaseDocument(c.version);
    ParagraphFormat f;
    f.rightIndent = 9;
    const std::uint16_t number = AddFormat(doc, f);
    doc.content().Paragraph(number).Text("x");
    docwriter::BuiltDocument built = doc.Build();
    auto block = built.chain.Find(doc.streams.format, number);
    ASSERT_TRUE(block.has_value());
    Bytes data;
    for (std::uint16_t w : {0x1234, 0x0001, 100, 50, 200}) docwriter::PutU16(data, data.size(), w);
    data.insert(data.end(), {0, 0, 2, 0});
    built.chain.at(*block).data = data;
    const Lines body = ReadBody(Document::Serialize(built));
    const Lines report = FirstFormatReport(body);
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(Lines(report.begin(), report.begin() + 2), c.expected);
  }
}

TEST(ParagraphFormat, TabWordsGiveTypeLeaderAndPosition) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x0285, "SOOutTabStop 3 46 46 320"}, {0x0F0A, "SOOutTabStop 2 46 95 1920"},
      {0x0140, "SOOutTabStop 1 46 0 160"},  {0xFFFF, "SOOutTabStop 4 46 0 32760"},
      {0x000C, "SOOutTabStop 1 46 0 0"},  // leader code 3: none
  };
  for (const auto& [word, line] : cases) {
    SCOPED_TRACE(word);
    ParagraphFormat f;
    f.tabWords = {word};
    EXPECT_EQ(TabStopsOf(DocumentIn(f)), Lines{line});
  }
}

TEST(ParagraphFormat, TabCountAboveThirtyTwoMeansNoExplicitStops) {
  for (std::uint8_t count : {32, 33}) {
    SCOPED_TRACE(static_cast<int>(count));
    ParagraphFormat f;
    for (int i = 0; i < count; ++i)
      f.AddTab(TabType::kLeft, static_cast<std::uint16_t>(240 * (i + 1)));
    EXPECT_EQ(TabStopsOf(DocumentIn(f)).size(), count == 32 ? 32u : 0u);
  }
}

Lines LeftStops(std::initializer_list<int> positions) {
  Lines out;
  for (int p : positions) out.push_back("SOOutTabStop 1 46 0 " + std::to_string(p));
  return out;
}

// Explicit stops, passed-over stops and the default stops that follow them.
TEST(ParagraphFormat, ExplicitAndDefaultStops) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> positions;
    docwriter::PageGeometry page;  // width, interval, left margin, right margin
    std::int16_t rightIndent;
    Lines expected;
  };
  const Case cases[] = {
      {"stop not beyond the last reported is passed over",
       {800, 400, 1200},
       {9360, 0, 0, 0},
       0,
       LeftStops({800, 1200})},
      {"defaults count from the last word",
       {800, 400},
       {2880, 720, 0, 0},
       0,
       LeftStops({800, 720, 1440, 2160})},
      {"defaults only, none at the limit", {}, {2880, 720, 0, 0}, 0, LeftStops({720, 1440, 2160})},
      {"limit from page width, margins and right indent",
       {240, 480, 1200},
       {6880, 720, 1440, 1440},
       0,
       LeftStops({240, 480, 1200, 1440, 2160, 2880, 3600})},
      {"right indent narrows the limit", {}, {9360, 720, 0, 0}, 7000, LeftStops({720, 1440, 2160})},
      {"interval 0", {}, {9360, 0, 0, 0}, 0, {}},
      {"limit 0", {}, {2880, 720, 0, 0}, 2880, {}},
      {"limit below 0", {}, {2880, 720, 0, 0}, 4000, {}},
      {"explicit stop beyond the limit", {3000}, {2880, 720, 0, 0}, 0, LeftStops({3000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParagraphFormat f;
    f.rightIndent = c.rightIndent;
    f.lineSpacing = 1;  // differs from the default format
    for (std::uint16_t p : c.positions) f.AddTab(TabType::kLeft, p);
    EXPECT_EQ(TabStopsOf(DocumentIn(f, c.page)), c.expected);
  }
}

// A format change is read at once and reported at the start of the next pass; of two changes
// before a break only the last is reported; a record naming the loaded format reports nothing.
TEST(ParagraphFormat, ChangeReportedAfterTheNextBreak) {
  Document doc = BaseDocument();
  ParagraphFormat centre;
  centre.alignment = Alignment::kCentre;
  ParagraphFormat right;
  right.alignment = Alignment::kRight;
  ASSERT_EQ(AddFormat(doc, centre), 3);
  ASSERT_EQ(AddFormat(doc, right), 4);
  doc.SetRawStreams(WithOpening({{64, 0, 2}, {0x40, 1, 3}, {0xC5, 2, 4}, {127, 1, 4}}),
                    TextBytes("ab\rcd"));
  const Lines expected =
      Concat({ReadStart(),
              {"SOOutChar 97", "SOOutChar 98", "SOOutBreak 1 0", "SOOutProperty 13 0 0 0",
               "SOOutProperty 12 2 0 0", "SOOutParaSpacing 2 240 0 0", "SOOutProperty 21 0 0 0",
               "SOOutProperty 23 0 0 0", "SOOutChar 99", "SOOutChar 100", "SOOutBreak 2 0"}});
  EXPECT_EQ(ReadBody(doc.Serialize()), expected);
}

// Format 5 is found through the noted positions, a number of 128 or more from the fallback
// position, and a missing format gives the default format with formatNumber 0.
TEST(ParagraphFormat, FormatsFoundByNumber) {
  Document doc = BaseDocument();
  for (std::int16_t n = 3; n <= 6; ++n) {
    ParagraphFormat f;
    f.leftIndent = static_cast<std::int16_t>(100 * n);
    ASSERT_EQ(AddFormat(doc, f), n);
  }
  ParagraphFormat far;
  far.leftIndent = 2000;
  ASSERT_EQ(AddFormat(doc, far), 7);
  doc.damage.missingFormats = {4};
  // 5, then 200, then 3, then the missing 4.
  doc.SetRawStreams(WithOpening({{0x40, 2, 5}, {0x40, 2, 200}, {0x40, 2, 3}, {0x40, 2, 4}}),
                    TextBytes("a\rb\rc\rd\re"));
  docwriter::BuiltDocument built = doc.Build();
  auto block = built.chain.Find(doc.streams.format, 7);
  ASSERT_TRUE(block.has_value());
  built.chain.at(*block).blockNumber = 200;

  RecordingHost host(Document::Serialize(built));
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  const char* expected[] = {"SOOutProperty 13 0 0 0", "SOOutProperty 13 500 0 500",
                            "SOOutProperty 13 2000 0 2000", "SOOutProperty 13 300 0 300",
                            "SOOutProperty 13 0 0 0"};
  for (const char* indents : expected) {
    SCOPED_TRACE(indents);
    host.ClearTrace();
    host.Read();
    EXPECT_EQ(LinesStartingWith(host.trace(), "SOOutProperty 13"), Lines{indents});
  }
  // The missing format left formatNumber 0.
  EXPECT_EQ(PositionField<std::uint16_t>(host.Save(), offsetof(StreamPosition, formatNumber)), 0);
}

// Format 1 cannot be found: the open notes format positions from the block after it, so the
// default format stands in for it.
TEST(ParagraphFormat, FormatOneGivesTheDefaultFormat) {
  Document doc = BaseDocument();
  doc.content().Paragraph(1).Text("x");
  EXPECT_EQ(FirstFormatReport(ReadBody(doc.Serialize())), DefaultFormatLines());
}

}  // namespace
}  // namespace jw::test
