#include <gtest/gtest.h>

#include <string>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

constexpr std::string_view kDefaultHeader =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\n";

using Case = RenderCase;

class RtfRendering : public ::testing::TestWithParam<Case> {};

// Fields live, as the reading program fills them in: RTF's own field syntax.
TEST_P(RtfRendering, WritesExpectedRtf) {
  RenderOptions options;
  options.fields = FieldStyle::kLive;
  EXPECT_EQ(Render(Format::kRtf, GetParam().script, options), GetParam().expected);
}

std::string WithDefaultHeader(std::string_view body) {
  return std::string(kDefaultHeader) + std::string(body) + "}\n";
}

std::vector<Case> RtfCases() {
  return {
      {"FontTableFromDocument",
       Script().Section().Fonts({{2, "Times"}, {5, "Odd{;}\\\x81"}}).Text("x").Para().End(),
       "{\\rtf1\\ansi\\deff2{\\fonttbl{\\f2\\froman Times;}{\\f5\\fnil "
       "Odd\\{\\'3b\\}\\\\\\u252?;}}\n"
       "\\pard\\ql x\\par\n}\n"},
      {"NoFontTable", Script().Section().End(), WithDefaultHeader("")},
      {"TextEscapes", OneParagraph("a{b}c\\d \x81\xE1\xB0"),
       WithDefaultHeader("\\pard\\ql a\\{b\\}c\\\\d \\u252?\\u223?\\u9617?\\par\n")},
      {"ParagraphProperties",
       Script()
           .Section()
           .Align(Alignment::kJustified)
           .Indents(720, 360, 360)
           .Spacing(240, 120, 60)
           .Tabs({{TabType::kLeft, '.', 0, 1440},
                  {TabType::kRight, '.', '.', 2880},
                  {TabType::kCentre, '.', '_', 4320},
                  {TabType::kDecimal, ',', 0, 5760}})
           .Text("x")
           .Para()
           .Align(Alignment::kRight)
           .Indents(0, 0, 0)
           .Spacing(0, 0, 0)
           .Tabs({})
           .Text("y")
           .Para()
           .Align(Alignment::kCentre)
           .Para()
           .End(),
       WithDefaultHeader("\\pard\\qj\\li720\\ri360\\fi-360\\sl240\\slmult0\\sb120\\sa60"
                         "\\tx1440\\tqr\\tldot\\tx2880\\tqc\\tlul\\tx4320\\tqdec\\tx5760 x\\par\n"
                         "\\pard\\qr y\\par\n"
                         "\\pard\\qc\\par\n")},
      {"CharacterToggles",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("b")
           .On(Attribute::kItalic)
           .On(Attribute::kUnderline)
           .On(Attribute::kStrikethrough)
           .Text("a")
           .Off(Attribute::kBold)
           .Off(Attribute::kItalic)
           .Off(Attribute::kUnderline)
           .Off(Attribute::kStrikethrough)
           .On(Attribute::kSubscript)
           .Text("1")
           .On(Attribute::kSuperscript)
           .Text("2")
           .Off(Attribute::kSuperscript)
           .Off(Attribute::kSubscript)
           .Text("3")
           .Para()
           .End(),
       WithDefaultHeader("\\pard\\ql\\b b\\i\\ul\\strike a\\b0\\i0\\ulnone\\strike0\\sub 1"
                         "\\super 2\\nosupersub 3\\par\n")},
      {"FormattingCarriesAcrossParagraphsWithoutRepeats",
       Script()
           .Section()
           .Fonts({{1, "Helv"}})
           .Height(24)
           .Font(1)
           .On(Attribute::kBold)
           .Text("a")
           .Para()
           .Height(24)
           .Font(1)
           .On(Attribute::kBold)
           .Text("b")
           .Para()
           .End(),
       "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fswiss Helv;}}\n"
       "\\pard\\ql\\b\\f1\\fs24 a\\par\n\\pard\\ql b\\par\n}\n"},
      {"UnknownFontNotReferenced",
       Script().Section().Fonts({{0, "Times"}}).Font(7).Height(20).Text("a").Para().End(),
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}\n\\pard\\ql\\fs20 a\\par\n}\n"},
      {"Specials",
       Script()
           .Section()
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kLineBreak)
           .Do(Special::kPageBreak)
           .Do(Special::kNonBreakingSpace)
           .Do(Special::kOptionalHyphen)
           .Do(Special::kNonBreakingHyphen)
           .Do(Special::kDateField)
           .Do(Special::kPageNumberField)
           .Text("z")
           .Para()
           .End(),
       WithDefaultHeader("\\pard\\ql a\\tab b\\line\\page\\~\\-\\_"
                         "{\\field{\\*\\fldinst{DATE }}{\\fldrslt{}}}"
                         "{\\field{\\*\\fldinst{PAGE }}{\\fldrslt{}}}z\\par\n")},
      {"FieldHasTheRunsFormatting",
       Script()
           .Section()
           .Fonts({{0, "Times"}})
           .Height(20)
           .On(Attribute::kItalic)
           .Text("a")
           .Do(Special::kDateField)
           .Para()
           .End(),
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}\n"
       "\\pard\\ql\\i\\fs20 a{\\field{\\*\\fldinst{\\i\\fs20 DATE }}"
       "{\\fldrslt{\\i\\fs20}}}\\par\n}\n"},
      {"UnterminatedParagraphEnded", Script().Section().Text("x").End(),
       WithDefaultHeader("\\pard\\ql x\\par\n")},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfRendering, ::testing::ValuesIn(RtfCases()),
                         [](const auto& info) { return info.param.name; });

TEST(RtfRenderer, UnicodeAboveInt16IsWrittenNegative) {
  RenderOptions options;
  options.codePage = CodePage::k1252;
  EXPECT_EQ(Render(Format::kRtf, OneParagraph("\x81\x80"), options),
            WithDefaultHeader("\\pard\\ql\\u-3?\\u8364?\\par\n"));
}

// The stops the default interval makes after the document's own are left to \deftab; a stop
// off that grid, or with a type or leader, is the document's own.
TEST(RtfRenderer, PageMetadataAndDefaultTabInterval) {
  RenderOptions options;
  options.page = PageLayout{.width = 11906, .leftMargin = 1800, .defaultTabInterval = 600};
  options.title = "Br\u00FCcke";
  options.metadata.generator = "jwfilter 9";
  const Script script = Script()
                            .Section()
                            .Tabs({{TabType::kLeft, '.', 0, 1000},
                                   {TabType::kLeft, '.', 0, 1200},
                                   {TabType::kLeft, '.', 0, 1800}})
                            .Text("a")
                            .Para()
                            .Tabs({{TabType::kLeft, '.', 0, 600},
                                   {TabType::kRight, '.', 0, 1200},
                                   {TabType::kLeft, '.', '.', 1800},
                                   {TabType::kLeft, '.', 0, 2400}})
                            .Text("b")
                            .Para()
                            .End();
  EXPECT_EQ(Render(Format::kRtf, script, options),
            WithDefaultHeader("{\\*\\generator jwfilter 9;}{\\info{\\title Br\\u252?cke}}"
                              "\\paperw11906\\paperh15840\\margl1800\\margr1440\\margt1440"
                              "\\margb1440\\deftab600\n"
                              "\\pard\\ql\\tx1000 a\\par\n"
                              "\\pard\\ql\\tx600\\tqr\\tx1200\\tldot\\tx1800 b\\par\n"));
}

// A second reader's view: unrtf must parse the output and find the words where they belong.
TEST(RtfRenderer, UnrtfReadsTheText) {
  const Script script = Script()
                            .Section()
                            .Fonts({{0, "Times"}, {1, "Courier"}})
                            .Height(24)
                            .Font(0)
                            .Text("First {braced} \\ para")
                            .Para()
                            .On(Attribute::kBold)
                            .Font(1)
                            .Text("Second")
                            .Do(Special::kTab)
                            .Text("gr\x81n done")
                            .Para()
                            .End();
  const ToolResult result = RunTool("unrtf --text --nopict", Render(Format::kRtf, script));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("First {braced} \\ para"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Second"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("n done"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace jw::convert::testing
