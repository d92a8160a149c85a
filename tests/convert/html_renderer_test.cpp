/*
 * Checks the HTML page that Render makes from scripted document events. A table of cases compares
 * the page body alone, which Body cuts out of the full page; separate tests look at the head, the
 * font rules and the closing tags. The scripts of that table are rendered again through one shared
 * MarkupMemo and compared with renders that do not get it, so a case added to the table is covered
 * by both checks. The last test hands a whole page to a Python validator and goes by its exit
 * status.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/event_script.h"
#include "convert/render/markup_memo.h"

namespace jw::convert::testing {
namespace {

// The page's body, between the <body ...> line and </body>.
std::string Body(const std::string& page) {
  // When this finds nothing, tag is npos, and a search that starts at npos finds nothing either,
  // so start is npos too and the check below catches both.
  const auto tag = page.find("<body");
  // Searching for the bracket together with its newline steps over whatever attributes the tag
  // has, and starting at tag keeps the lines of the head out of it.
  const auto start = page.find(">\n", tag);
  const auto end = page.find("</body>");
  // A page that lacks one of the tags comes back whole behind a marker, so the failed comparison
  // prints what was rendered.
  if (tag == std::string::npos || start == std::string::npos || end == std::string::npos)
    return "(no body) " + page;
  // The 2 is the length of the bracket and its newline. With the bracket at index 5 and the
  // closing tag at 16, the body starts at 7 and is 16 - 5 - 2 = 9 characters long. Its own last
  // newline is kept, which is why the expected bodies end in one.
  return page.substr(start + 2, end - start - 2);
}

std::string RenderBody(const Script& script) { return Body(Render(Format::kHtml, script)); }

using Case = RenderCase;  // `expected` is the page body

// Holds no state: what a case needs comes in through GetParam(), so the cases can run alone or in
// any order.
class HtmlRendering : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlRendering, WritesExpectedBody) {
  EXPECT_EQ(RenderBody(GetParam().script), GetParam().expected);
}

// Has two callers: the suite below, and the memo test, which takes only the scripts and ignores
// the expected bodies.
std::vector<Case> HtmlCases() {
  // Lengths go in as twips, 20 to the point, and font heights as half points, so Height(21) is
  // 10.5pt. Indents takes left, right and first line: 720, 360, 360 gives margins of 36pt and 18pt
  // and a text-indent of 18 - 36 = -18pt. Stops count from the page margin but are written
  // relative to the left indent: with an indent of 720, the stop at 2160 is 108 - 36 = 72pt. The
  // leader from there to the stop at 180pt is 108pt less the 7.2pt of the "b", hence 100.8pt.
  return {
      {"TextEscaped", OneParagraph("a<b>&\"c'd"), "<p>a&lt;b&gt;&amp;&quot;c&#39;d</p>\n"},
      {"EmptyParagraphKeepsItsLine", Script().Section().Para().End(), "<p><br></p>\n"},
      {"UnterminatedParagraphClosed", Script().Section().Text("x").End(), "<p>x</p>\n"},
      {"ParagraphStyle",
       Script()
           .Section()
           .Align(Alignment::kJustified)
           .Indents(720, 360, 360)
           .Spacing(240, 120, 60)
           .Text("x")
           .Para()
           .End(),
       "<p style=\"text-align:justify;margin-left:36pt;margin-right:18pt;text-indent:-18pt;"
       "line-height:12pt;margin-top:6pt;margin-bottom:3pt\">x</p>\n"},
      {"ParagraphFormatAppliesFromItsParagraphOn",
       Script()
           .Section()
           .Text("a")
           .Para()
           .Align(Alignment::kCentre)
           .Text("b")
           .Para()
           .Align(Alignment::kLeft)
           .Text("c")
           .Para()
           .End(),
       "<p>a</p>\n<p style=\"text-align:center\">b</p>\n<p>c</p>\n"},
      {"TabSizeFromFirstStopOfTheDefaultGrid",
       Script()
           .Section()
           .Tabs({{TabType::kLeft, '.', 0, 720}, {TabType::kLeft, '.', 0, 1440}})
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Para()
           .End(),
       "<p style=\"tab-size:36pt\">a\tb</p>\n"},
      {"TabSegmentsAtTheirStops",
       Script()
           .Section()
           .Indents(720, 0, 720)
           .Tabs({{TabType::kLeft, '.', 0, 2160},
                  {TabType::kRight, '.', '.', 4320},
                  {TabType::kDecimal, ',', 0, 5760},
                  {TabType::kCentre, '.', 0, 7200}})
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kTab)
           .Text("c")
           .Do(Special::kTab)
           .Text("1,5")
           .Do(Special::kTab)
           .Text("d")
           .Para()
           .End(),
       "<p class=\"tabbed\" style=\"margin-left:36pt\"><span>a</span>\t"
       "<span class=\"tab\" style=\"left:72pt\"><span>b</span></span>\t"
       "<span class=\"tab\" style=\"left:180pt\"><span class=\"leader\" style=\"width:100.8pt\">"
       "...................................................</span>"
       "<span class=\"tab-end\"><span>c</span></span></span>\t"
       "<span class=\"tab\" style=\"left:252pt\"><span class=\"tab-end\"><span>1</span></span>"
       "<span>,5</span></span>\t"
       "<span class=\"tab\" style=\"left:324pt\">"
       "<span class=\"tab-centre\" style=\"left:-108pt;width:216pt\"><span>d</span></span>"
       "</span></p>\n"},
      // 12 pt fixed pitch is 144 twips a character: "abcdefghijk" runs past the first stop.
      {"TabAfterTextPastAStopGoesToTheNext",
       Script()
           .Section()
           .Fonts({{0, "Courier"}})
           .Font(0)
           .Height(24)
           .Tabs({{TabType::kLeft, '.', 0, 1440}, {TabType::kLeft, '.', 0, 2880}})
           .Text("abcdefghijk")
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kLineBreak)
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Para()
           .End(),
       "<p class=\"tabbed\"><span class=\"f0\" style=\"font-size:12pt\">abcdefghijk</span>\t"
       "<span class=\"tab\" style=\"left:144pt\"><span class=\"f0\" "
       "style=\"font-size:12pt\">b</span>"
       "</span><span class=\"f0\" style=\"font-size:12pt\"><br>a</span>\t<span class=\"tab\" "
       "style=\"left:72pt\"><span class=\"f0\" style=\"font-size:12pt\">b</span></span></p>\n"},
      {"RunsAreFlatSpans",
       Script()
           .Section()
           .Text("a")
           .On(Attribute::kBold)
           .Text("b")
           .On(Attribute::kItalic)
           .Text("c")
           .Off(Attribute::kBold)
           .Text("d")
           .Off(Attribute::kItalic)
           .Text("e")
           .Para()
           .End(),
       "<p>a<span style=\"font-weight:bold\">b</span>"
       "<span style=\"font-weight:bold;font-style:italic\">c</span>"
       "<span style=\"font-style:italic\">d</span>e</p>\n"},
      {"DecorationsAndVerticalPosition",
       Script()
           .Section()
           .On(Attribute::kUnderline)
           .On(Attribute::kStrikethrough)
           .Text("u")
           .Off(Attribute::kStrikethrough)
           .On(Attribute::kSuperscript)
           .Text("2")
           .Off(Attribute::kUnderline)
           .Off(Attribute::kSuperscript)
           .On(Attribute::kSubscript)
           .Text("i")
           .Para()
           .End(),
       "<p><span style=\"text-decoration:underline line-through\">u</span>"
       "<span style=\"text-decoration:underline\"><sup>2</sup></span><sub>i</sub></p>\n"},
      {"FontAndSize",
       Script()
           .Section()
           .Fonts({{0, "Courier"}, {3, "Helv\"<x>"}, {4, "Odd's"}})
           .Height(24)
           .Font(3)
           .Text("a")
           .Font(0)
           .Height(21)
           .Text("b")
           .Font(4)
           .Text("c")
           .Font(9)
           .Text("d")
           .Para()
           .End(),
       // Font 9 is none of the table's: its text is in the body's font.
       "<p><span class=\"f3\" style=\"font-size:12pt\">a</span><span class=\"f0\" "
       "style=\"font-size:10.5pt\">b</span><span class=\"f4\" style=\"font-size:10.5pt\">c</span>"
       "<span style=\"font-size:10.5pt\">d</span></p>\n"},
      {"Specials",
       Script()
           .Section()
           .Text("a")
           .Do(Special::kLineBreak)
           .Text("b")
           .Do(Special::kNonBreakingSpace)
           .Do(Special::kOptionalHyphen)
           .Do(Special::kNonBreakingHyphen)
           .Do(Special::kDateField)
           .Do(Special::kPageNumberField)
           .Para()
           .End(),
       "<p>a<br>b\u00A0&shy;\u2011<span class=\"field\" data-field=\"date\">[date]</span>"
       "<span class=\"field\" data-field=\"page\">[page]</span></p>\n"},
      {"PageBreakBetweenParagraphs",
       Script().Section().Text("a").Para().Do(Special::kPageBreak).Para().Text("b").Para().End(),
       "<p>a</p>\n<hr class=\"page-break\">\n<p>b</p>\n"},
      {"PageBreakInsideParagraphContinuesWithSameStyle",
       Script()
           .Section()
           .Align(Alignment::kRight)
           .On(Attribute::kBold)
           .Text("a")
           .Do(Special::kPageBreak)
           .Text("b")
           .Para()
           .End(),
       "<p style=\"text-align:right\"><span style=\"font-weight:bold\">a</span></p>\n"
       "<hr class=\"page-break\">\n"
       "<p style=\"text-align:right\"><span style=\"font-weight:bold\">b</span></p>\n"},
      {"CodePageMapped", OneParagraph("\x84\xE1\xC4"), "<p>\u00E4\u00DF\u2500</p>\n"},
  };
}

// Test names come from the cases instead of their index. GoogleTest wants such names unique and
// made of letters, digits and underscores, so keep to that when adding a case.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlRendering, ::testing::ValuesIn(HtmlCases()),
                         [](const auto& info) { return info.param.name; });

// A batch's worker hands every renderer the markup made for the documents before. Each page must
// stay what a renderer of its own writes, whatever came before: the same font number defined in
// one document and not in another (the span's class), the same font name under another number,
// another page (which paragraphs lay out their tabs), and more formats than the memo holds.
TEST(HtmlRenderer, MarkupKeptFromEarlierDocumentsLeavesEveryPageAsItWouldBe) {
  // The last number, 360, equals the spacing of the stops that formatted() sets, so its paragraph
  // with a tab can come out differently on this page than on the default one.
  const PageLayout narrowTabs{12240, 15840, 1440, 1440, 1440, 1440, 360};
  // Scripts and options are kept by value because each document is rendered four times, twice in
  // each round.
  std::vector<std::pair<Script, RenderOptions>> documents;
  for (const Case& c : HtmlCases()) documents.emplace_back(c.script, RenderOptions{});
  // Makes the same text from any font table: it asks for fonts 1 and 2 whether or not the table
  // has them, so the documents differ just in what those numbers mean.
  const auto formatted = [](std::initializer_list<std::pair<std::uint16_t, std::string>> fonts) {
    // The lambda's return type is deduced as a plain value, so the script leaves the lambda before
    // the temporary it was built on is destroyed.
    return Script()
        .Section()
        .Fonts(fonts)
        .Font(1)
        .Text("a")
        .Font(2)
        .On(Attribute::kBold)
        .Text("b")
        .Para()
        .Tabs({{TabType::kLeft, '.', 0, 360}, {TabType::kLeft, '.', 0, 720}})
        .Text("c")
        .Do(Special::kTab)
        .Text("d")
        .Para()
        .End();
  };
  // Number 1 is Helv here, Courier in the next document and Letter Gothic in the third, while
  // number 2 goes from Courier to undefined to Helv. Markup remembered by font number alone, or by
  // font name alone, would put a wrong class on one of these pages.
  documents.emplace_back(formatted({{1, "Helv"}, {2, "Courier"}}), RenderOptions{});
  documents.emplace_back(formatted({{1, "Courier"}}), RenderOptions{});  // no font 2
  documents.emplace_back(formatted({{2, "Helv"}, {1, "Letter Gothic"}}), RenderOptions{});
  // Used with the same fonts and text as the first formatted() document, so the two pages can
  // differ only because of these options.
  RenderOptions paged;
  paged.page = narrowTabs;
  paged.title = "paged";
  documents.emplace_back(formatted({{1, "Helv"}, {2, "Courier"}}), paged);
  Script many = Script().Section();
  // Three times as many formats as the capacity, no two alike in height or in indents, push the
  // memo past what it can hold. The counter has 16 bits, so 2 + 3 * kMarkupCacheCapacity must not
  // exceed 65535 or the loop would not end.
  for (std::uint16_t size = 2; size < 2 + 3 * kMarkupCacheCapacity; ++size)
    many.Height(size).Indents(size, 0, size).Text("x").Para();
  documents.emplace_back(std::move(many.End()), RenderOptions{});

  // Declared outside both loops, so markup carries over from one document to the next and from the
  // first round to the second.
  MarkupMemo memo;
  // In the first round a document meets the markup of those before it in the list. In the second
  // it also meets that of those after it, and the first document follows the one that overfills
  // the memo.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
      SCOPED_TRACE("document " + std::to_string(i) + ", round " + std::to_string(round));
      // The memo goes into a copy. Were it set in the stored options, the reference render below
      // would use it too and the comparison would prove nothing.
      RenderOptions shared = documents[i].second;
      shared.memo = &memo;
      EXPECT_EQ(Render(Format::kHtml, documents[i].first, shared),
                Render(Format::kHtml, documents[i].first, documents[i].second));
    }
  }
}

TEST(HtmlRenderer, PageHeadHasCharsetAndEscapedTitle) {
  RenderOptions options;
  options.title = "Q&A <Write> \"3\"";
  const std::string page = Render(Format::kHtml, OneParagraph("x"), options);
  // rfind with position 0 can match only at the very start, so this fails when anything precedes
  // the doctype; text there would put a browser into quirks mode.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Q&amp;A &lt;Write&gt; &quot;3&quot;</title>"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
}

// Each font is a class of the head whose stack ends in its generic family: a browser without the
// face shows one of its class. The body is in the default face, as in the other formats: the
// table's first font, or a fixed-pitch face when there is no table.
TEST(HtmlRenderer, EachFontIsAStackOfItsNameModernFacesAndGenericFamily) {
  // The table lists number 2 first, so the body's font follows from the order of the table and not
  // from the lowest number, while the rules expected below run from .f0 to .f6.
  const std::string page =
      Render(Format::kHtml, Script()
                                .Section()
                                .Fonts({{2, "Letter Gothic"},
                                        {0, "CG Times"},
                                        {1, "Helv"},
                                        {3, "Quillwort"},
                                        {4, "Wingdings"},
                                        {5, "Arial"},
                                        {6, "A</style><b>&c"},
                                        {2, "Helv"}})  // a number again: its first entry stays
                                .Font(2)
                                .Text("x")
                                .Para()
                                .End());
  // One string, so the search also checks the order of the rules and that nothing stands between
  // them. In .f6 the less-than signs and the ampersand are CSS hex escapes, each ended by the
  // space after it; the name thus cannot close the style element early.
  const std::string rules =
      "body { font-family: 'Letter Gothic', 'Courier New', 'Liberation Mono', monospace; }\n"
      ".f0 { font-family: 'CG Times', 'Times New Roman', 'Liberation Serif', serif; }\n"
      ".f1 { font-family: 'Helv', 'Arial', 'Liberation Sans', sans-serif; }\n"
      ".f2 { font-family: 'Letter Gothic', 'Courier New', 'Liberation Mono', monospace; }\n"
      ".f3 { font-family: 'Quillwort', 'Times New Roman', 'Liberation Serif', serif; }\n"
      ".f4 { font-family: 'Wingdings', 'Symbol', 'OpenSymbol'; }\n"  // CSS has no generic
      ".f5 { font-family: 'Arial', 'Liberation Sans', sans-serif; }\n"
      ".f6 { font-family: 'A\\3c /style>\\3c b>\\26 c', 'Times New Roman', 'Liberation Serif', "
      "serif; }\n";
  EXPECT_NE(page.find(rules), std::string::npos) << page;
  // The run carries its class even though font 2 is also the body's font.
  EXPECT_EQ(Body(page), "<p><span class=\"f2\">x</span></p>\n");
  // With no font table the rule for p follows the body's at once, so no font class is written.
  EXPECT_NE(Render(Format::kHtml, OneParagraph("x"))
                .find("<style>\nbody { font-family: 'Courier New', 'Liberation Mono', monospace; "
                      "}\np {"),
            std::string::npos);
}

TEST(HtmlRenderer, FinishClosesADocumentCutShort) {
  std::ostringstream out;
  // The renderer writes to out, which is declared first and so outlives it.
  auto renderer = MakeRenderer(Format::kHtml, out, {});
  // Neither Para nor End is in this script, so the bold span and the paragraph are still open when
  // Finish is called.
  Script().Section().On(Attribute::kBold).Text("cut").Play(*renderer);
  renderer->Finish();
  renderer->Finish();
  EXPECT_EQ(Body(out.str()), "<p><span style=\"font-weight:bold\">cut</span></p>\n");
  EXPECT_TRUE(out.str().ends_with("</body>\n</html>\n"));
}

// html5lib in strict mode raises on every parse error an HTML5 parser would report.
TEST(HtmlRenderer, PageIsValidHtml5) {
  // Formats end in another order than they began, and a page break comes while font, italic and
  // superscript are still on, so spans have to be closed before the break and opened again after
  // it. The font names bring quotes and angle brackets into the style rules, and the last Para
  // ends an empty paragraph.
  const Script script = Script()
                            .Section()
                            .Fonts({{0, "Times \"Roman\""}, {1, "Courier<>"}})
                            .Height(24)
                            .Font(0)
                            .Align(Alignment::kCentre)
                            .Indents(720, 720, 360)
                            .Tabs({{TabType::kDecimal, '.', '.', 1440}})
                            .Text("Title & <things> 'quoted'")
                            .Para()
                            .On(Attribute::kBold)
                            .Text("bold ")
                            .On(Attribute::kItalic)
                            .Text("both")
                            .Off(Attribute::kBold)
                            .Font(1)
                            .Text(" italic")
                            .Do(Special::kLineBreak)
                            .On(Attribute::kSuperscript)
                            .Text("sup")
                            .Do(Special::kPageBreak)
                            .Text("after \x81\xB0")
                            .Do(Special::kTab)
                            .Do(Special::kDateField)
                            .Para()
                            .Para()
                            .End();
  RenderOptions options;
  // Unescaped, this would end the title element and open a script that swallows the rest of the
  // page.
  options.title = "</title><script>";
  // JW_CONVERT_TEST_DIR has to be a string literal, since it is joined with the strings on either
  // side of it at compile time.
  const ToolResult result = RunTool("/usr/bin/python3 " JW_CONVERT_TEST_DIR "/validate_html.py",
                                    Render(Format::kHtml, script, options));
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace jw::convert::testing
