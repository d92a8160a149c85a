#include <gtest/gtest.h>

#include <string>

#include "convert/event_script.h"
#include "convert/render/markup_memo.h"

namespace jw::convert::testing {
namespace {

constexpr std::string_view kDefaultHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1 Courier New{\\*\\falt "
    "Liberation "
    "Mono};}}\n";

using Case = RenderCase;

class RtfRendering : public ::testing::TestWithParam<Case> {};

// Fields live, as the reading program fills them in: RTF's own field syntax.
TEST_P(RtfRendering, WritesExpectedRtf) {
  RenderOptions options;
  options.fields = FieldStyle::kLive;
  EXPECT_EQ(Render(Format::kRtf, GetParam().script, options), GetParam().expected);
}

// Adds the brace that closes the group opened by the header, so a body must balance its own
// braces.
std::string WithDefaultHeader(std::string_view body) {
  return std::string(kDefaultHeader) + std::string(body) + "}\n";
}

// A fixed-pitch, a serif, a sans, an unknown, a symbol font, two faces of today, a second font
// with Letter Gothic's stand-in, and line-drawing characters.
Script FacesDocument() {
  return std::move(Script()
                       .Section()
                       .Fonts({{0, "Letter Gothic"},
                               {1, "CG Times"},
                               {2, "Helv"},
                               {3, "Quillwort"},
                               {4, "Zapf Dingbats"},
                               {5, "Courier New"},
                               {6, "Times"},
                               {7, "Line Printer"},
                               {8, "Line Draw"}})
                       .End());
}

std::vector<Case> RtfCases() {
  return {
      {"FontTableFromDocument",
       Script().Section().Fonts({{2, "Times"}, {5, "Odd{;}\\\x81"}}).Text("x").Para().End(),
       "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff2{\\fonttbl{\\f2\\froman\\fprq2 Times{\\*\\falt Times "
       "New Roman};}"
       "{\\f5\\froman\\fprq2 Times New Roman{\\*\\falt Odd\\{\\'3b\\}\\\\\\u252\\'fc};}}\n"
       "\\pard\\ql x\\par\n}\n"},
      {"NoFontTable", Script().Section().End(), WithDefaultHeader("")},
      // A modern face of each font's class, with the document's name as the alternative; a face
      // of today as it is, with the face that stands in for it.
      {"EachFontAsAModernFaceOfItsClass", FacesDocument(),
       "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl"
       "{\\f0\\fmodern\\fprq1 Courier New{\\*\\falt Letter Gothic};}"
       "{\\f1\\froman\\fprq2 Times New Roman{\\*\\falt CG Times};}"
       "{\\f2\\fswiss\\fprq2 Arial{\\*\\falt Helv};}"
       "{\\f3\\froman\\fprq2 Times New Roman{\\*\\falt Quillwort};}"
       "{\\f4\\ftech\\fprq2 Symbol{\\*\\falt Zapf Dingbats};}"
       "{\\f5\\fmodern\\fprq1 Courier New{\\*\\falt Liberation Mono};}"
       "{\\f6\\froman\\fprq2 Times{\\*\\falt Times New Roman};}"
       "{\\f7\\fmodern\\fprq1 Courier New{\\*\\falt Line Printer};}"
       "{\\f8\\ftech\\fprq1 Courier New{\\*\\falt Line Draw};}}\n}\n"},
      {"TextEscapes", OneParagraph("a{b}c\\d \x81\xE1\xB0"),
       WithDefaultHeader("\\pard\\ql a\\{b\\}c\\\\d \\u252\\'fc\\u223\\'df\\u9617?\\par\n")},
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
       "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff1{\\fonttbl{\\f1\\fswiss\\fprq2 Arial{\\*\\falt "
       "Helv};}}\n"
       "\\pard\\ql\\b\\f1\\fs24 a\\par\n\\pard\\ql b\\par\n}\n"},
      {"UnknownFontNotReferenced",
       Script().Section().Fonts({{0, "Times"}}).Font(7).Height(20).Text("a").Para().End(),
       "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\froman\\fprq2 Times{\\*\\falt Times "
       "New "
       "Roman};}}\n\\pard\\ql\\fs20 a\\par\n}\n"},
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
       "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\froman\\fprq2 Times{\\*\\falt Times "
       "New Roman};}}\n"
       "\\pard\\ql\\i\\fs20 a{\\field{\\*\\fldinst{\\i\\fs20 DATE }}"
       "{\\fldrslt{\\i\\fs20}}}\\par\n}\n"},
      {"UnterminatedParagraphEnded", Script().Section().Text("x").End(),
       WithDefaultHeader("\\pard\\ql x\\par\n")},
  };
}

// The case name becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RtfRendering, ::testing::ValuesIn(RtfCases()),
                         [](const auto& info) { return info.param.name; });

// The stops the default interval makes after the document's own are left to \deftab; a stop
// off that grid, or with a type or leader, is the document's own.
// The document's names, each with the modern face that stands in for it.
TEST(RtfRenderer, WithStoredNamesDeclaresEachFontAsTheDocumentNamesIt) {
  RenderOptions options;
  options.fonts = FontNaming::kStored;
  EXPECT_EQ(Render(Format::kRtf, FacesDocument(), options),
            "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl"
            "{\\f0\\fmodern\\fprq1 Letter Gothic{\\*\\falt Courier New};}"
            "{\\f1\\froman\\fprq2 CG Times{\\*\\falt Times New Roman};}"
            "{\\f2\\fswiss\\fprq2 Helv{\\*\\falt Arial};}"
            "{\\f3\\froman\\fprq2 Quillwort{\\*\\falt Times New Roman};}"
            "{\\f4\\ftech\\fprq2 Zapf Dingbats{\\*\\falt Symbol};}"
            "{\\f5\\fmodern\\fprq1 Courier New{\\*\\falt Liberation Mono};}"
            "{\\f6\\froman\\fprq2 Times{\\*\\falt Times New Roman};}"
            "{\\f7\\fmodern\\fprq1 Line Printer{\\*\\falt Courier New};}"
            "{\\f8\\ftech\\fprq1 Line Draw{\\*\\falt Symbol};}}\n}\n");
}

// A batch's worker hands every renderer what the fonts of the documents before declared: each
// document still declares its own fonts as it names them, and the memo holds more names than
// its capacity over the run.
TEST(RtfRenderer, FontsKeptFromEarlierDocumentsLeaveEveryFontTableAsItWouldBe) {
  std::vector<std::pair<Script, RenderOptions>> documents;
  RenderOptions stored;
  stored.fonts = FontNaming::kStored;
  documents.emplace_back(FacesDocument(), RenderOptions{});
  documents.emplace_back(FacesDocument(), stored);
  documents.emplace_back(
      Script().Section().Fonts({{0, "Helv"}, {3, "Letter Gothic"}}).Font(3).Text("x").Para().End(),
      stored);
  documents.emplace_back(OneParagraph("no table"), RenderOptions{});
  for (int n = 0; n < static_cast<int>(2 * kMarkupCacheCapacity); ++n) {
    const auto name = "Face " + std::to_string(n) + (n % 2 == 0 ? " Mono" : " Sans");
    documents.emplace_back(Script().Section().Fonts({{1, name}}).Text("x").Para().End(),
                           RenderOptions{});
  }
  MarkupMemo memo;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
      SCOPED_TRACE("document " + std::to_string(i) + ", round " + std::to_string(round));
      RenderOptions shared = documents[i].second;
      shared.memo = &memo;
      EXPECT_EQ(Render(Format::kRtf, documents[i].first, shared),
                Render(Format::kRtf, documents[i].first, documents[i].second));
    }
  }
}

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
            WithDefaultHeader("{\\*\\generator jwfilter 9;}{\\info{\\title Br\\u252\\'fccke}}"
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
  const std::string rtf = Render(Format::kRtf, script);
  const ToolResult result = RunTool("unrtf --text --nopict", rtf);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("First {braced} \\ para"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Second"), std::string::npos) << result.output;
  // unrtf's text shows the byte after \uN, in Latin-1: the ü itself, not a question mark.
  EXPECT_NE(result.output.find("gr\xFCn done"), std::string::npos) << result.output;
  // Its HTML reads \uN, and the text after it goes on.
  const ToolResult html = RunTool("unrtf --html --nopict", rtf);
  ASSERT_EQ(html.status, 0) << html.output;
  EXPECT_NE(html.output.find("gr&uuml;n done"), std::string::npos) << html.output;
}

// After each \uN, for readers that do not read it, the nearest byte of the code page the header
// declares, which is the Windows code page of the document's: the character's own byte, an
// accented letter's base letter, or '?'.
TEST(RtfRenderer, EachCharacterIsFollowedByTheNearestByteOfTheDeclaredCodePage) {
  struct Case {
    std::uint16_t codePage;
    std::string_view bytes;
    std::uint16_t ansiPage;
    std::string_view body;
  };
  const Case cases[] = {
      // ü and ß are in 1252; a box line is in no ANSI code page.
      {437, "M\x81ller \xE1\xC4", 1252, "M\\u252\\'fcller \\u223\\'df\\u9472?"},
      // ı (850) is not in 1252 and has no accent to drop.
      {850, "\xD5", 1252, "\\u305?"},
      // ő and ą are in 1250, as its own bytes.
      {852, "\x8B\xA5", 1250, "\\u337\\'f5\\u261\\'b9"},
      {866, "\x80\xF0", 1251, "\\u1040\\'c0\\u1025\\'a8"},
      {737, "\x80", 1253, "\\u913\\'c1"},
      {862, "\x80", 1255, "\\u1488\\'e0"},
      // The Arabic comma is in 1256; 864's letters are presentation forms, which are not.
      {864, "\xAC\xC8", 1256, "\\u1548\\'a1\\u-367?"},
      {857, "\xA7", 1254, "\\u287\\'f0"},
      {775, "\xD0", 1257, "\\u261\\'e0"},
      {1258, "\xCC", 1258, "\\u768\\'cc"},
      {28601, "\xA1", 874, "\\u3585\\'a1"},
      // Esperanto's ĉ and Ĉ in 1252, and Romanian's ș in 1250 (which has ş), as base letters.
      {28593, "\xE6\xC6", 1252, "\\u265c\\u264C"},
      {28606, "\xBA", 1250, "\\u537s"},
      // Code points from U+8000 on are written negative; an undefined byte is U+FFFD.
      {1252, "\x81\x80", 1252, "\\u-3?\\u8364\\'80"},
  };
  for (const Case& c : cases) {
    RenderOptions options;
    options.codePage = *CodePage::FromNumber(c.codePage);
    EXPECT_EQ(Render(Format::kRtf, OneParagraph(c.bytes), options),
              "{\\rtf1\\ansi\\ansicpg" + std::to_string(c.ansiPage) +
                  "\\uc1\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1 Courier New{\\*\\falt Liberation "
                  "Mono};}}\n\\pard\\ql" +
                  (c.body.starts_with('\\') ? "" : " ") + std::string(c.body) + "\\par\n}\n")
        << c.codePage;
  }
}

// A character beyond U+FFFF (a file name's, in the title) is a UTF-16 pair of \uN, and no ANSI
// code page has a byte for either half.
TEST(RtfRenderer, CharactersBeyondTheBasicPlaneAreSurrogatePairs) {
  RenderOptions options;
  options.title = "a\U0001F600b";
  options.codePage = CodePage::Of(852);
  const std::string rtf = Render(Format::kRtf, Script().Section().End(), options);
  EXPECT_NE(rtf.find("{\\info{\\title a\\u-10179?\\u-8704?b}}"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace jw::convert::testing
