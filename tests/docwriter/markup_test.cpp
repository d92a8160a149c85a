#include "docwriter/markup.h"

#include <gtest/gtest.h>

#include "reference_reader.h"

namespace jw::docwriter {
namespace {

std::string rendered(std::string_view markup) {
  std::optional<test::TextOf> text = test::readText(ParseMarkup(markup, 3).Serialize());
  return text ? test::render(text->records, text->text) : "unreadable";
}

TEST(MarkupTest, TextAndTags) {
  // A single line break becomes a space unless {br} comes just before it, and a blank line ends
  // the paragraph. Sizes are written in tenths of a point, so 10.5 gives 105. A doubled opening
  // brace stands for one, and {} makes an empty paragraph. A bare .format goes back to format 2
  // instead of adding another.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"one\nparagraph\n\ntwo", "{fmt 2}one paragraph|two|"},
      {"line{br}\nnext", "{fmt 2}line{br}next|"},
      {"{b}B{/b}{i}I{/i}{u}U{/u}{s}S{/s}", "{fmt 2}<b>B</b><i>I</i><u>U</u><s>S</s>|"},
      {"x{sup}2{/sup}{sub}i{/sub}", "{fmt 2}x<sup>2</script><sub>i</script>|"},
      {".font Times code=0x22\n{font Times}{size 10.5}a{font 0}",
       "{fmt 2}{font 0}{h 105}a{font 0}|"},
      {"a{tab}b{br}c{page}d{nbsp}e{-}f", "{fmt 2}a{tab}b{br}c{page}d{nbsp}e{-}f|"},
      {"{date} {pageno}", "{fmt 2}{field 7}{5} {field 4}{5}|"},
      {"{{}} caf\xC3\xA9", "{fmt 2}{}} caf\x82|"},
      {"# comment\n{}\n\n.format align=right\nr\n\n.format\nd", "{fmt 2}{fmt 3}|r{fmt 2}|d|"},
  };
  for (const auto& [markup, expected] : cases) {
    EXPECT_EQ(rendered(markup), expected) << markup;
  }
}

TEST(MarkupTest, FormatAndPageSettings) {
  // An inch is 1440 units, so 8in gives 11520; a bare number such as 720 is taken in those units.
  Document doc = ParseMarkup(
      ".page width=8in left=1in right=0.5in tab=0.25in\n"
      ".format align=justify left=1in right=720 first=-0.5in before=6pt after=3pt line=18pt "
      "tabs=L1in,R2in.,C3in_,D4in\ntext",
      8);
  EXPECT_EQ(doc.page.pageWidth, 11520);
  EXPECT_EQ(doc.page.leftMargin, 1440);
  EXPECT_EQ(doc.page.rightMargin, 720);
  EXPECT_EQ(doc.page.defaultTabInterval, 360);
  EXPECT_EQ(ParseMarkup(".page width=22.75in right=32767", 3).page.pageWidth, 32760)
      << "the widest page the field holds";
  // The default format comes first, so the one set here is at index 1.
  ASSERT_EQ(doc.formats().size(), 2u);
  const ParagraphFormat& f = doc.formats()[1];
  EXPECT_EQ(f.alignment, Alignment::kJustified);
  EXPECT_EQ(f.leftIndent, 1440);
  EXPECT_EQ(f.rightIndent, 720);
  EXPECT_EQ(f.firstLineOffset, -720);
  // Space before and after counts steps of 3pt, line spacing steps of 6pt: 6pt gives 2, 3pt gives
  // 1 and 18pt gives 3.
  EXPECT_EQ(f.spaceBefore, 2);
  EXPECT_EQ(f.spaceAfter, 1);
  EXPECT_EQ(f.lineSpacing, 3);
  // The letter chooses the tab type, and a closing full stop or low line chooses the leader.
  EXPECT_EQ(f.tabWords,
            (std::vector<uint16_t>{TabWord(TabType::kLeft, TabLeader::kNone, 1440),
                                   TabWord(TabType::kRight, TabLeader::kDots, 2880),
                                   TabWord(TabType::kCentre, TabLeader::kUnderline, 4320),
                                   TabWord(TabType::kDecimal, TabLeader::kNone, 5760)}));
}

TEST(MarkupTest, ErrorsNameTheLine) {
  // Lines count from 1. Widths and margins must fit a signed 16-bit field: 22.76in would be 32774,
  // past 32767, and -23in would be -33120, below -32768.
  const std::vector<std::pair<const char*, size_t>> cases = {
      {"ok\n\n{bold}", 3},
      {"{b", 1},
      {"a\n.format align=middle", 2},
      {".font", 1},
      {".page colour=red", 1},
      {".nothing", 1},
      {"{font Missing}", 1},
      {"{size 0}", 1},
      {"\xE2\x82\xAC", 1},  // the euro sign is not in code page 437
      {".format tabs=X1in", 1},
      // Past what the file's fields hold, and values that are no length at all.
      {".page width=22.76in", 1},
      {".page right=40000", 1},
      {".page left=-23in", 1},
      {".page tab=46in", 1},
      {".format first=nanin", 1},
      {".format after=infpt", 1},
      {"{size nan}", 1},
      // Inside a paragraph, the line of the fault, not the paragraph's first.
      {"one\ntwo{br}\nthree {font Missing}", 3},
      {"one\n\xE2\x82\xAC", 2},
      {"a\nb\nc {b", 3},
  };
  for (const auto& [markup, line] : cases) {
    try {
      ParseMarkup(markup, 3);
      ADD_FAILURE() << "accepted: " << markup;
    } catch (const MarkupError& e) {
      EXPECT_EQ(e.line(), line) << markup << ": " << e.what();
    }
  }
}

TEST(MarkupTest, TrailingContentFollowsTheEndOfTheText) {
  struct Case {
    TrailingContent trailing;
    TextEncoding encoding;
    const char* rendered;
  };
  // White space between trailing tags is dropped. The same five bytes of text become four when
  // converted from UTF-8 and stay five when taken as bytes.
  const std::vector<Case> cases = {
      {{"{/b} {font Times}{size 10}\t{page}{run 4}{i}", ""},
       TextEncoding::kUtf8,
       "{fmt 2}<b>x|</b>{font 0}{h 100}{page}{past 4}<i>"},
      {{"", "caf\xC3\xA9"}, TextEncoding::kUtf8, "{fmt 2}<b>x|{unowned 4}"},
      {{"{}", "caf\xC3\xA9"}, TextEncoding::kBytes, "{fmt 2}<b>x|{unowned 5}"},
  };
  for (const Case& c : cases) {
    Document doc = ParseMarkup(".font Times code=0x22\n{b}x", 3, c.encoding, c.trailing);
    std::optional<test::TextOf> text = test::readText(doc.Serialize());
    ASSERT_TRUE(text);
    EXPECT_EQ(test::render(text->records, text->text), c.rendered) << c.trailing.records;
  }
  // The rendering only counts unowned bytes, so the converted value is checked in the written
  // stream.
  Document doc = ParseMarkup("x", 3, TextEncoding::kUtf8, {"", "\xC3\xA9"});
  EXPECT_EQ(doc.WrittenTextStreams().text.back(), 0x82) << "written in code page 437";
}

TEST(MarkupTest, TrailingContentErrorsNameTheirPart) {
  // Whatever would put text in the stream is refused among trailing records: letters, an escaped
  // brace, a date. A run needs a count above zero.
  const std::vector<std::pair<TrailingContent, const char*>> cases = {
      {{"{b}x", ""}, "trailing records: "},   {{"{{", ""}, "trailing records: "},
      {{"{date}", ""}, "trailing records: "}, {{"{run 0}", ""}, "trailing records: "},
      {{"{run}", ""}, "trailing records: "},  {{"{font Missing}", ""}, "trailing records: "},
      {{"{b", ""}, "trailing records: "},     {{"", "\xE2\x82\xAC"}, "trailing text: "},
  };
  for (const auto& [trailing, part] : cases) {
    try {
      ParseMarkup("x", 3, TextEncoding::kUtf8, trailing);
      ADD_FAILURE() << "accepted: " << trailing.records << trailing.text;
    } catch (const MarkupError& e) {
      EXPECT_EQ(e.line(), 0u) << e.what();
      EXPECT_TRUE(std::string(e.what()).starts_with(part)) << e.what();
    }
  }
  // A run tag is meant for trailing records; in the main text it is refused with its line.
  try {
    ParseMarkup("a\n\n{run 3}", 3);
    ADD_FAILURE() << "a run in the text";
  } catch (const MarkupError& e) {
    EXPECT_EQ(e.line(), 3u) << e.what();
  }
}

}  // namespace
}  // namespace jw::docwriter
