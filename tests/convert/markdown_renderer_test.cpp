/*
 * Checks the Markdown output of the document renderer from scripted documents. A script is built
 * by chained calls for text, attributes, tabs and breaks, ended with End, and played into a
 * renderer; the string that comes out is then judged in one of three ways. Some cases compare it
 * with exact Markdown, some hand it to cmark-gfm and compare the HTML it reads, and some compare
 * the output of the character run with that of separate events. The exact cases pin the spelling,
 * while the read-back cases pin the meaning and are skipped where the tool is not installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

using Case = RenderCase;

// Holds no state of its own: the cases come in through the three INSTANTIATE lines below, and each
// case is run by both tests of this suite.
class MarkdownRendering : public ::testing::TestWithParam<Case> {};

TEST_P(MarkdownRendering, WritesExpectedMarkdown) {
  EXPECT_EQ(Render(Format::kMarkdown, GetParam().script), GetParam().expected);
}

// The driver appends what the renderer's run takes without an event: the output is the same.
TEST_P(MarkdownRendering, WritesTheSameThroughTheCharacterRun) {
  // The expected text is the same as in the test above, so a case failing only here points to the
  // character run and not to the escaping or marker rules.
  EXPECT_EQ(RenderThroughRun(Format::kMarkdown, GetParam().script), GetParam().expected);
}

// Two kinds of escape are told apart here. Characters that can mean something anywhere in a line
// get a backslash wherever they stand; characters that only matter at the start of a line get one
// only there, so "- a - b" becomes "\- a - b" with the second hyphen left alone.
std::vector<Case> EscapingCases() {
  // For an ordered list number the backslash goes before the dot or parenthesis, not before the
  // digits: "1986. Then 3.5" gives "1986\. Then 3.5", and "12a. b" needs none because a letter
  // follows the digits. A line break starts a new line for this purpose, so "===" after it is
  // escaped; otherwise it could turn the line above into a heading.
  return {
      {"InlineSpecialsAlwaysEscaped", OneParagraph("a*b_c`d[e]f<g>h|i~j\\k&l"),
       "a\\*b\\_c\\`d\\[e\\]f\\<g\\>h\\|i\\~j\\\\k\\&l\n"},
      {"HeadingMarkAtLineStart", OneParagraph("# no heading #"), "\\# no heading #\n"},
      {"BulletsAtLineStart", OneParagraph("- a - b"), "\\- a - b\n"},
      {"PlusAtLineStart", OneParagraph("+1"), "\\+1\n"},
      {"OrderedListNumber", OneParagraph("1986. Then 3.5"), "1986\\. Then 3.5\n"},
      {"OrderedListParen", OneParagraph("2) x"), "2\\) x\n"},
      {"DigitsThenTextNotEscaped", OneParagraph("12a. b"), "12a. b\n"},
      {"SetextUnderlineAfterLineBreak",
       Script().Section().Text("Title").Do(Special::kLineBreak).Text("===").Para().End(),
       "Title<br>\n\\===\n"},
      {"LeadingSpacesAndTabsDropped",
       Script().Section().Text("   ").Do(Special::kTab).Text("    code?").Para().End(), "code?\n"},
      {"PlainPunctuationLeftAlone", OneParagraph("Hello, world! (yes) 'q' \"r\""),
       "Hello, world! (yes) 'q' \"r\"\n"},
  };
}

// CommonMark does not open emphasis before a space or close it after one, so spaces at the inner
// edges of a run are moved outside the markers: "a", bold " b ", "c" gives "a **b** c". A run of
// nothing but spaces therefore gets no markers at all.
std::vector<Case> EmphasisCases() {
  // Markers must nest although attributes may end in any order. When bold ends inside italic,
  // italic is closed first and then opened again for "c". It comes back as an em tag because
  // another asterisk straight after "***" would join that run and be read differently. Attributes
  // are also closed at the end of a paragraph and reopened in the next, as emphasis cannot span a
  // blank line.
  return {
      {"Bold",
       Script()
           .Section()
           .Text("a ")
           .On(Attribute::kBold)
           .Text("b")
           .Off(Attribute::kBold)
           .Text(" c")
           .Para()
           .End(),
       "a **b** c\n"},
      {"SpacesMovedOutsideMarkers",
       Script()
           .Section()
           .Text("a")
           .On(Attribute::kBold)
           .Text(" b ")
           .Off(Attribute::kBold)
           .Text("c")
           .Para()
           .End(),
       "a **b** c\n"},
      {"EachAttributeMarker",
       Script()
           .Section()
           .On(Attribute::kItalic)
           .Text("i")
           .Off(Attribute::kItalic)
           .Text(" ")
           .On(Attribute::kStrikethrough)
           .Text("s")
           .Off(Attribute::kStrikethrough)
           .Text(" ")
           .On(Attribute::kUnderline)
           .Text("u")
           .Off(Attribute::kUnderline)
           .Text(" H")
           .On(Attribute::kSubscript)
           .Text("2")
           .Off(Attribute::kSubscript)
           .Text("O x")
           .On(Attribute::kSuperscript)
           .Text("2")
           .Off(Attribute::kSuperscript)
           .Para()
           .End(),
       "*i* ~~s~~ <u>u</u> H<sub>2</sub>O x<sup>2</sup>\n"},
      {"OutOfOrderCloseReopensInner",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("a")
           .On(Attribute::kItalic)
           .Text("b")
           .Off(Attribute::kBold)
           .Text("c")
           .Off(Attribute::kItalic)
           .Para()
           .End(),
       "**a*b***<em>c</em>\n"},
      {"ClosedAtParagraphEndAndReopened",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("one")
           .Para()
           .Text("two")
           .Off(Attribute::kBold)
           .Para()
           .End(),
       "**one**\n\n**two**\n"},
      {"NothingOpenedForWhitespaceOnly",
       Script()
           .Section()
           .Text("a")
           .On(Attribute::kBold)
           .Text("  ")
           .Off(Attribute::kBold)
           .Text("b")
           .Para()
           .End(),
       "a  b\n"},
      {"MarkersCloseBeforeLineBreak",
       Script()
           .Section()
           .On(Attribute::kItalic)
           .Text("a ")
           .Do(Special::kLineBreak)
           .Off(Attribute::kItalic)
           .Text("b")
           .Para()
           .End(),
       "*a* <br>\nb\n"},
      {"UnknownAttributeIgnored",
       Script().Section().On(static_cast<Attribute>(99)).Text("x").Para().End(), "x\n"},
  };
}

// Blocks are parted by exactly one blank line however many empty paragraphs lie between them, and
// a paragraph of spaces alone counts as empty. The output ends with a single newline even when the
// last paragraph was never terminated.
std::vector<Case> BlockCases() {
  // A page break within a paragraph acts as a paragraph end, so bold is closed before the "---"
  // and opened again after it. Line breaks are dropped at the edges of a paragraph but kept
  // between texts, where two in a row give two br tags.
  return {
      {"ParagraphsSeparatedByBlankLine", Script().Section().Text("A").Para().Text("B").Para().End(),
       "A\n\nB\n"},
      {"EmptyParagraphsSkipped",
       Script().Section().Para().Text("A").Para().Para().Text(" ").Para().Text("B").Para().End(),
       "A\n\nB\n"},
      {"UnterminatedLastParagraph", Script().Section().Text("A").End(), "A\n"},
      {"PageBreakIsThematicBreak",
       Script().Section().Text("A").Para().Do(Special::kPageBreak).Text("B").Para().End(),
       "A\n\n---\n\nB\n"},
      {"PageBreakInsideParagraphSplitsIt",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("A")
           .Do(Special::kPageBreak)
           .Text("B")
           .Para()
           .End(),
       "**A**\n\n---\n\n**B**\n"},
      {"LineBreaksAtStartAndEndDropped",
       Script().Section().Do(Special::kLineBreak).Text("A").Do(Special::kLineBreak).Para().End(),
       "A\n"},
      {"ConsecutiveLineBreaksKept",
       Script()
           .Section()
           .Text("A")
           .Do(Special::kLineBreak)
           .Do(Special::kLineBreak)
           .Text("B")
           .Para()
           .End(),
       "A<br>\n<br>\nB\n"},
      {"TabsAndNoBreakSpaces",
       Script()
           .Section()
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kNonBreakingSpace)
           .Text("c")
           .Para()
           .End(),
       "a\tb\u00A0c\n"},
  };
}

// GoogleTest builds the test name from the case name, which must be unique within the suite and
// made of letters, digits and underscores. A case name with spaces, like those in the loops
// further down, would be refused here.
INSTANTIATE_TEST_SUITE_P(Escaping, MarkdownRendering, ::testing::ValuesIn(EscapingCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Emphasis, MarkdownRendering, ::testing::ValuesIn(EmphasisCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Blocks, MarkdownRendering, ::testing::ValuesIn(BlockCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jw::convert::testing

namespace jw::convert::testing {
namespace {

// What a CommonMark reader makes of the output is the real test of escaping and marker placement.
struct ReadBack {
  // Serves as the test's name suffix and as the text printed for the parameter.
  std::string name;
  Script script;
  std::string html;  // cmark-gfm's rendering
  // GoogleTest finds this through argument lookup. Without it a failure would print the parameter
  // as raw bytes instead of its name.
  friend void PrintTo(const ReadBack& c, std::ostream* os) { *os << c.name; }
};

class MarkdownReadBack : public ::testing::TestWithParam<ReadBack> {};

// An absolute path, so PATH plays no part: where the tool is installed elsewhere, the read-back
// tests are skipped.
constexpr const char* kCmark = "/usr/bin/cmark-gfm";

TEST_P(MarkdownReadBack, CommonMarkReadsWhatTheDocumentSays) {
  if (access(kCmark, X_OK) != 0) GTEST_SKIP() << kCmark << " is not installed";
  // The --unsafe option lets raw HTML through; the renderer writes br, u, sub and sup tags, which
  // would otherwise be replaced by a comment. Strikethrough is a GFM extension and has to be
  // switched on for "~~" to be read as del.
  const ToolResult result = RunTool(std::string(kCmark) + " --unsafe -e strikethrough",
                                    Render(Format::kMarkdown, GetParam().script));
  // Stops here when the tool fails, so that its error text is not compared with the HTML.
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, GetParam().html);
}

// The HTML must show the characters of the document as text, whatever they would mean in Markdown.
// The text "&amp;" in the document thus has to come back as "&amp;amp;", as an unescaped ampersand
// would be read as an entity.
std::vector<ReadBack> ReadBackCases() {
  // The spaces case overlaps italic and bold: bold starts inside italic and goes on after it. Bold
  // is closed together with italic after "e", the space falls between the runs, and a second
  // strong element holds "f". Eight leading spaces must vanish, since four would already make a
  // code block.
  return {
      {"Specials", OneParagraph("# 1. *a* _b_ `c` [d](e) <f> &amp; | ~~g~~ \\"),
       "<p># 1. *a* _b_ `c` [d](e) &lt;f&gt; &amp;amp; | ~~g~~ \\</p>\n"},
      // A reference definition of the same name cannot make a placeholder a link.
      {"FieldsAreTheirPlaceholders",
       Script()
           .Section()
           .Text("page ")
           .Do(Special::kPageNumberField)
           .Text(" of ")
           .Do(Special::kDateField)
           .Para()
           .Text("[page]: /x")
           .Para()
           .End(),
       "<p>page [page] of [date]</p>\n<p>[page]: /x</p>\n"},
      {"ListAndHeadingStarts",
       Script()
           .Section()
           .Text("- a")
           .Do(Special::kLineBreak)
           .Text("2) b")
           .Do(Special::kLineBreak)
           .Text("---")
           .Para()
           .Text("+ c")
           .Para()
           .Text("10. d")
           .Para()
           .End(),
       "<p>- a<br>\n2) b<br>\n---</p>\n<p>+ c</p>\n<p>10. d</p>\n"},
      {"IndentedStartIsNoCode", Script().Section().Text("        x").Para().End(), "<p>x</p>\n"},
      {"EmphasisWithSpacesInside",
       Script()
           .Section()
           .Text("a")
           .On(Attribute::kBold)
           .Text(" b ")
           .Off(Attribute::kBold)
           .Text("c ")
           .On(Attribute::kItalic)
           .Text("d ")
           .On(Attribute::kBold)
           .Text("e")
           .Off(Attribute::kItalic)
           .Text(" f")
           .Off(Attribute::kBold)
           .Text(" ")
           .On(Attribute::kStrikethrough)
           .Text("g")
           .Off(Attribute::kStrikethrough)
           .Para()
           .End(),
       "<p>a <strong>b</strong> c <em>d <strong>e</strong></em> <strong>f</strong> "
       "<del>g</del></p>\n"},
      {"EmphasisAcrossLineBreak",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("a")
           .Do(Special::kLineBreak)
           .Text("b")
           .Off(Attribute::kBold)
           .Para()
           .End(),
       "<p><strong>a<br>\nb</strong></p>\n"},
      {"OutOfOrderClose",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("a")
           .On(Attribute::kItalic)
           .Text("b")
           .Off(Attribute::kBold)
           .Text("c")
           .Off(Attribute::kItalic)
           .Para()
           .End(),
       "<p><strong>a<em>b</em></strong><em>c</em></p>\n"},
      {"OpeningBetweenLetterAndPunctuation",
       Script()
           .Section()
           .Text("a")
           .On(Attribute::kBold)
           .Text("(b)")
           .Off(Attribute::kBold)
           .Text(" c")
           .On(Attribute::kItalic)
           .Text("\"d\"")
           .Off(Attribute::kItalic)
           .Text(" e")
           .On(Attribute::kStrikethrough)
           .Text("*")
           .Off(Attribute::kStrikethrough)
           .Para()
           .End(),
       "<p>a<strong>(b)</strong> c<em>&quot;d&quot;</em> e<del>*</del></p>\n"},
      {"EmphasisAroundEscapes",
       Script().Section().On(Attribute::kItalic).Text("*x*").Off(Attribute::kItalic).Para().End(),
       "<p><em>*x*</em></p>\n"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownReadBack, ::testing::ValuesIn(ReadBackCases()),
                         [](const auto& info) { return info.param.name; });

// Consecutive tab-aligned lines with the same stops, paragraphs or the lines of one paragraph,
// are a table to a GFM reader; other tabs stay tabs.
TEST(MarkdownTables, LinesOnTheSameStopsAreATable) {
  if (access(kCmark, X_OK) != 0) GTEST_SKIP() << kCmark << " is not installed";
  // In the expected HTML both the right and the decimal stop give a column aligned right. The
  // first cell lies before any stop, so its column has no alignment.
  const std::vector<TabStop> stops = {{TabType::kRight, '.', 0, 2880},
                                      {TabType::kDecimal, '.', '.', 5040}};
  // Differs from the stops above, for the case where neighbouring lines must not be joined into
  // one table.
  const std::vector<TabStop> others = {{TabType::kCentre, '.', 0, 2880}};
  // The cells of a line, tab-separated; the line ends with `end`.
  const auto line = [](Script& s, std::initializer_list<std::string> cells) -> Script& {
    // Tabs go between cells only, so n cells make n - 1 tabs. An empty cell still has its tab,
    // which keeps the cells after it in their columns.
    bool first = true;
    for (const std::string& cell : cells) {
      if (!first) s.Do(Special::kTab);
      s.Text(cell);
      first = false;
    }
    return s;
  };
  // Sets the stops again for each row and ends the paragraph, so that rows are paragraphs of their
  // own.
  const auto row = [&](Script& s, std::initializer_list<std::string> cells) -> Script& {
    return line(s.Tabs(stops), cells).Para();
  };
  // Sets no stops: the caller must have set them for the paragraph already.
  const auto br = [&](Script& s, std::initializer_list<std::string> cells) -> Script& {
    return line(s, cells).Do(Special::kLineBreak);
  };
  // Hides the alias of the same name above; these cases carry HTML in place of Markdown and have
  // names with spaces, so they are run in a loop.
  struct Case {
    std::string name;
    Script script;
    std::string html;  // cmark-gfm's reading
  };
  std::vector<Case> cases;
  // Ends the script itself and then moves it out, so callers must neither call End before nor use
  // the script afterwards.
  const auto add = [&cases](std::string name, Script& script, std::string html) {
    cases.push_back({std::move(name), std::move(script.End()), std::move(html)});
  };

  Script table;
  table.Section().Text("Prices").Para();
  row(table, {"Item", "Size", "Price"});
  // Bold stays on across the tabs and the paragraph end, yet Markdown emphasis cannot reach over a
  // cell border. The markers have to be closed and opened again in each cell, hence three strong
  // elements in this row.
  table.On(Attribute::kBold);
  row(table, {"Rope", "50 m", "24.80"});
  table.Off(Attribute::kBold);
  row(table, {"Pipe | tee", "", "3"});
  table.Text("After").Para();
  add("paragraphs", table,
      "<p>Prices</p>\n<table>\n<thead>\n<tr>\n<th>Item</th>\n<th align=\"right\">Size</th>\n"
      "<th align=\"right\">Price</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
      "<td><strong>Rope</strong></td>\n<td align=\"right\"><strong>50 m</strong></td>\n"
      "<td align=\"right\"><strong>24.80</strong></td>\n</tr>\n<tr>\n<td>Pipe | tee</td>\n"
      "<td align=\"right\"></td>\n<td align=\"right\">3</td>\n</tr>\n</tbody>\n</table>\n"
      "<p>After</p>\n");

  // As the samples type them: one paragraph, a line break after each row, text before and
  // after the rows in the same paragraph.
  Script lines;
  lines.Section().Tabs(stops).Text("Prices:").Do(Special::kLineBreak);
  lines.On(Attribute::kItalic);
  br(lines, {"Item", "Size", "Price"});
  lines.Off(Attribute::kItalic);
  // Characters with a meaning in Markdown must survive inside cells too, just as the pipe does in
  // the case above.
  br(lines, {"back\\slash", "*", "1.5"});
  // The text after the last break has no tab, so it ends the table and becomes a paragraph of its
  // own.
  line(lines, {"Fender", "40 cm", "18.00"}).Do(Special::kLineBreak).Text("Delivered.").Para();
  add("lines of a paragraph", lines,
      "<p>Prices:</p>\n<table>\n<thead>\n<tr>\n<th><em>Item</em></th>\n"
      "<th align=\"right\"><em>Size</em></th>\n<th align=\"right\"><em>Price</em></th>\n</tr>\n"
      "</thead>\n<tbody>\n<tr>\n<td>back\\slash</td>\n<td align=\"right\">*</td>\n"
      "<td align=\"right\">1.5</td>\n</tr>\n<tr>\n<td>Fender</td>\n"
      "<td align=\"right\">40 cm</td>\n<td align=\"right\">18.00</td>\n</tr>\n</tbody>\n"
      "</table>\n<p>Delivered.</p>\n");

  // The wider row comes second. GFM takes the number of columns from the header and ignores
  // surplus cells in later rows, so the header must be padded to three cells or "e" would be lost.
  Script uneven;
  uneven.Section();
  row(uneven, {"a", "b"});
  row(uneven, {"c", "d", "e"});
  add("fewer cells padded", uneven,
      "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"right\">b</th>\n<th align=\"right\"></th>\n"
      "</tr>\n</thead>\n<tbody>\n<tr>\n<td>c</td>\n<td align=\"right\">d</td>\n"
      "<td align=\"right\">e</td>\n</tr>\n</tbody>\n</table>\n");

  // Tabs that indent every line, as an address block's, make no column.
  Script address;
  address.Section().Tabs(stops).Do(Special::kTab).Text("Harbour Supplies").Do(Special::kLineBreak);
  address.Do(Special::kTab).Text("14 Quay Street").Para();
  // Both lines now begin with a tab, giving the cells "", "", "Phone" and "", "Ann", "123". The
  // first column is empty in both and is left out, which leaves a table of two columns with the
  // empty header above "Ann".
  address.Tabs({{TabType::kLeft, '.', 0, 1440}, {TabType::kRight, '.', 0, 4320}});
  address.Do(Special::kTab).Do(Special::kTab).Text("Phone").Do(Special::kLineBreak);
  address.Do(Special::kTab).Text("Ann").Do(Special::kTab).Text("123").Para();
  add("indenting tabs", address,
      "<p>Harbour Supplies<br>\n14 Quay Street</p>\n<table>\n<thead>\n<tr>\n<th></th>\n"
      "<th align=\"right\">Phone</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>Ann</td>\n"
      "<td align=\"right\">123</td>\n</tr>\n</tbody>\n</table>\n");

  // One row would be a header without a body, so it stays a paragraph and keeps its tabs.
  Script lone;
  lone.Section();
  row(lone, {"a", "b", "c"});
  lone.Text("d").Para();
  add("one row", lone, "<p>a\tb\tc</p>\n<p>d</p>\n");

  // Each line is the only one on its stops, so neither finds a second row and both remain
  // paragraphs.
  Script differing;
  differing.Section();
  row(differing, {"a", "b"});
  line(differing.Tabs(others), {"c", "d"}).Para();
  add("other stops", differing, "<p>a\tb</p>\n<p>c\td</p>\n");

  // The page break closes the table after "c" and "d". The row behind it has the same stops but
  // stands alone, so it is written as a paragraph with a tab.
  Script paged;
  paged.Section().Tabs(stops);
  br(paged, {"a", "b"});
  line(paged, {"c", "d"}).Do(Special::kPageBreak);
  line(paged, {"e", "f"}).Para();
  add("a page break ends the table", paged,
      "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n"
      "<tbody>\n<tr>\n<td>c</td>\n<td align=\"right\">d</td>\n</tr>\n</tbody>\n</table>\n"
      "<hr />\n<p>e\tf</p>\n");

  for (const Case& c : cases) {
    const std::string markdown = Render(Format::kMarkdown, c.script);
    const ToolResult result = RunTool(std::string(kCmark) + " -e table --unsafe", markdown);
    ASSERT_EQ(result.status, 0) << result.output;
    // The Markdown is printed as well, since the HTML alone does not show which marker or escape
    // was misread.
    EXPECT_EQ(result.output, c.html) << c.name << ":\n" << markdown;
    // Rows held back for a table must also come out the same through the character run.
    EXPECT_EQ(RenderThroughRun(Format::kMarkdown, c.script), markdown) << c.name;
  }
}

// A table is held until it ends, so a document of endless rows is cut into tables of at most
// 1000 rows or 64 Ki events each: each a table with its header, no row lost.
TEST(MarkdownTables, EndlessRowsAreCutIntoTables) {
  struct Case {
    std::size_t rows;
    std::size_t cellBytes;
    // Tables expected after cutting.
    std::size_t tables;
  };
  // The first case meets the row limit: 2500 rows make tables of 1000, 1000 and 500, with only
  // about 4 events a row. The second meets the event limit: a row takes 300 + 1 + 1 + 1 = 303
  // events, so 300 rows make 90900, more than 65536 but less than twice that, hence two tables.
  for (const Case& c : {Case{2500, 1, 3}, Case{300, 300, 2}}) {
    Script script;
    script.Section().Tabs({{TabType::kLeft, '.', 0, 2880}});
    for (std::size_t i = 0; i < c.rows; ++i) {
      script.Text(std::string(c.cellBytes, 'a')).Do(Special::kTab).Text("b");
      script.Do(Special::kLineBreak);
    }
    const std::string markdown = Render(Format::kMarkdown, script.Para().End());
    std::size_t delimiters = 0;
    std::size_t rows = 0;
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
      // This test must come first because a delimiter line also starts with "| ". There is one
      // such line to a table. The header of each table is itself a row of the document, so header
      // and body lines together must add up to the rows put in.
      if (line.starts_with("| --- |")) {
        ++delimiters;
      } else if (line.starts_with("| ")) {
        ++rows;
      }
    }
    EXPECT_EQ(delimiters, c.tables) << c.rows << " rows";
    EXPECT_EQ(rows, c.rows) << c.rows << " rows";
  }
}

// Every run of emphasis between letters, punctuation, spaces and the paragraph's edges, alone
// and with another run closing at the same place, read as the document has it: one paragraph a
// case, so that cmark-gfm reads them all at once.
TEST(MarkdownEmphasis, EveryGeneratedRunIsReadAsEmphasis) {
  if (access(kCmark, X_OK) != 0) GTEST_SKIP() << kCmark << " is not installed";
  // Pairs an attribute with the tags cmark-gfm writes for it, from which the expected HTML is
  // built.
  struct Kind {
    Attribute attribute;
    const char* open;
    const char* close;
  };
  const Kind kinds[] = {{Attribute::kBold, "<strong>", "</strong>"},
                        {Attribute::kItalic, "<em>", "</em>"},
                        {Attribute::kStrikethrough, "<del>", "</del>"}};
  // These three lists cover the neighbours that decide whether a marker can open or close: the
  // edge of the paragraph, a letter, a space and punctuation. With 3 kinds, nested or not, they
  // make 3 * 2 * 5 * 6 * 6 = 1080 paragraphs.
  const char* befores[] = {"", "x", "x ", ".", "x("};
  const char* inners[] = {"b", "b.", ".b", "(b)", "b)", "b b"};
  const char* afters[] = {"", "c", " c", ".", ",c", "(c"};
  Script script;
  script.Section();
  std::string expected;
  for (const Kind& kind : kinds) {
    // When nested, the run starts after the letter "u" and ends exactly where the underline ends,
    // so its closing marker is followed by a tag and not by the text in after.
    for (const bool nested : {false, true}) {
      for (const char* before : befores) {
        for (const char* inner : inners) {
          for (const char* after : afters) {
            script.Text(before);
            // The HTML is put together in step with the script. The texts hold no character that
            // HTML escapes, so they can be copied in as they are.
            std::string html = std::string("<p>") + before;
            if (nested) {
              script.On(Attribute::kUnderline).Text("u");
              html += "<u>u";
            }
            script.On(kind.attribute).Text(inner).Off(kind.attribute);
            html += std::string(kind.open) + inner + kind.close;
            if (nested) {
              script.Off(Attribute::kUnderline);
              html += "</u>";
            }
            script.Text(after).Para();
            // Without line breaks a paragraph is one line of HTML, which is what allows the
            // comparison line by line below.
            html += std::string(after) + "</p>\n";
            expected += html;
          }
        }
      }
    }
  }
  script.End();
  const ToolResult result = RunTool(std::string(kCmark) + " --unsafe -e strikethrough",
                                    Render(Format::kMarkdown, script));
  ASSERT_EQ(result.status, 0) << result.output;
  // The empty comments that let a closing marker close are no text.
  std::string read = result.output;
  // The length of the comment is 8 characters. Erasing goes on until none is found.
  for (std::size_t at; (at = read.find("<!-- -->")) != std::string::npos;) read.erase(at, 8);
  std::istringstream got(read);
  std::istringstream want(expected);
  int differing = 0;
  // Goes by the expected lines, so output that ends early shows up as differences too.
  for (std::string g, w; std::getline(want, w);) {
    std::getline(got, g);
    // Prints only the first ten differences but counts the rest, as one broken rule may spoil
    // hundreds of the paragraphs. The check after the loop reports the total.
    if (g != w && ++differing <= 10) ADD_FAILURE() << "cmark-gfm read " << g << "\nnot " << w;
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace jw::convert::testing

namespace jw::convert::testing {
namespace {

// The character run writes plain text, spaces and punctuation without an event, and a paragraph
// is written before it is known not to be a table row. Where that could go wrong, the output
// through the run is compared with the one of every character an event, whole (also what a
// renderer destroyed without the end of its document hands on).
std::string RenderedWhole(const Script& script, bool throughRun, CodePage codePage) {
  RenderOptions options;
  options.codePage = codePage;
  if (throughRun) return RenderThroughRun(Format::kMarkdown, script, options);
  std::ostringstream out;
  {
    // The inner block destroys the renderer before the stream is read, so whatever it still held
    // back is in the string that is returned.
    auto renderer = MakeRenderer(Format::kMarkdown, out, options);
    script.Play(*renderer);
  }
  return out.str();
}

// `count` words of prose, bold turned on and off every few words.
Script& Prose(Script& script, int count) {
  // The words vary in what they end with: one space, two, punctuation before a space, or nothing.
  // As there are six words and a bold cycle of seven, the markers fall on different words from one
  // cycle to the next.
  const char* words[] = {"plain ", "two  ", "dot. ", "(par) ", "x-y ", "end"};
  for (int i = 0; i < count; ++i) {
    if (i % 7 == 3) script.On(Attribute::kBold);
    if (i % 7 == 5) script.Off(Attribute::kBold);
    script.Text(words[i % 6]);
  }
  // The count may stop within a bold stretch: with 9000 words the last index is 8999, which leaves
  // 4 when divided by 7, between the switch on at 3 and off at 5. The paragraph is left open for
  // the caller to end.
  return script.Off(Attribute::kBold);
}

// A paragraph of `before` characters, then a tab, and a cell: a row while it has at most the
// longest row's 512 events.
Script& Row(Script& script, std::size_t before) {
  // The same stops on each call, so that rows following one another can form a table.
  const std::vector<TabStop> stops = {{TabType::kLeft, '.', 0, 2880}};
  return script.Tabs(stops).Text(std::string(before, 'a')).Do(Special::kTab).Text("b c").Para();
}

TEST(MarkdownCharacterRun, WritesWhatTheEventsWrite) {
  struct Case {
    std::string name;
    Script script;
    // Decides what bytes from 0x80 up stand for, and with that whether a neighbour of a marker is
    // a letter, a space or a symbol.
    CodePage codePage = CodePage::Of(437);
  };
  std::vector<Case> cases;
  // Does not end the script, unlike the helper of the table test, because some cases here are
  // meant to stop short. The others call End themselves.
  const auto add = [&cases](std::string name, Script script, CodePage page = CodePage::Of(437)) {
    cases.push_back({std::move(name), std::move(script), page});
  };
  // Where a space belongs is only known from what follows it: a closing marker, a break, a tab or
  // the end of the paragraph. The character run must therefore not write spaces too early.
  add("spaces before markers and breaks", std::move(Script()
                                                        .Section()
                                                        .Text("a  ")
                                                        .On(Attribute::kBold)
                                                        .Text(" b  ")
                                                        .Off(Attribute::kBold)
                                                        .Text("c  ")
                                                        .Do(Special::kLineBreak)
                                                        .Text("  d ")
                                                        .Do(Special::kTab)
                                                        .Text("e   ")
                                                        .Para()
                                                        .End()));
  // 0xFF: a no-break space in code page 437; 0xC4 a box line, which may be punctuation.
  add("no-break spaces and symbols at the markers", std::move(Script()
                                                                  .Section()
                                                                  .Text("a\xFF")
                                                                  .On(Attribute::kBold)
                                                                  .Text("\xFF"
                                                                        "b\xC4")
                                                                  .Off(Attribute::kBold)
                                                                  .Text("c\xFF")
                                                                  .On(Attribute::kItalic)
                                                                  .Text("d.")
                                                                  .Off(Attribute::kItalic)
                                                                  .Text("e")
                                                                  .Para()
                                                                  .End()));
  // Byte 0x80 is the euro sign in code page 1252 but a letter in 437, so the page has to be given.
  // The closing marker then stands between a symbol and a letter, the hard place for it to be read
  // as closing.
  add("the euro sign closing emphasis",
      std::move(Script()
                    .Section()
                    .On(Attribute::kBold)
                    .Text("a\x80")
                    .Off(Attribute::kBold)
                    .Text("b")
                    .Para()
                    .End()),
      CodePage::Of(1252));
  // Control characters are tried both in an ordinary paragraph and in one with a tab stop, which
  // might be a table row. The space after \x01 matters in the source: a hex escape takes in the
  // digits that follow, so "\x01c" would be a single character.
  add("control characters within text", std::move(Script()
                                                      .Section()
                                                      .Text("ab\x01 c\x02")
                                                      .Do(Special::kTab)
                                                      .Text("d\x03")
                                                      .Para()
                                                      .Tabs({{TabType::kLeft, '.', 0, 2880}})
                                                      .Text("x\x04")
                                                      .Do(Special::kTab)
                                                      .Text("y")
                                                      .Para()
                                                      .End()));
  // The run must know when it is at the start of a line, after a line break as well as after a
  // page break. In "1. a - b # c" only the number is at the start, so the hyphen and the hash
  // further on are plain text.
  add("line starts after breaks", std::move(Script()
                                                .Section()
                                                .Text("x ")
                                                .Do(Special::kLineBreak)
                                                .Text("1. a - b # c")
                                                .Do(Special::kLineBreak)
                                                .Text("- d ")
                                                .Do(Special::kPageBreak)
                                                .Text("= e ")
                                                .Do(Special::kPageNumberField)
                                                .Text(" f")
                                                .Para()
                                                .End()));
  Script rows;
  rows.Section().Text("intro words ").Para();
  // Text, tab and the three characters of the cell make 511 to 514 events, on both sides of the
  // limit of 512. If the first line counts as a row, it forms a table with the short one after it;
  // if not, the short one is left alone and both are paragraphs.
  for (const std::size_t before : {507u, 508u, 509u, 510u}) {
    Row(Row(rows, before), 3);  // a table, or two paragraphs, as the events count
    // The prose has no tab, so it keeps one pair of rows from joining the next.
    Prose(rows.Section(), 20).Para();
  }
  add("rows near the longest row", std::move(rows.End()));
  Script lineRows;
  lineRows.Section().Text("intro  ").Do(Special::kLineBreak);
  // The second line has 509 + 1 + 5 = 515 events and is too long for a row, while the lines around
  // it are short. The two short lines at the end follow one another.
  for (const std::size_t before : {2u, 509u, 3u, 3u}) {
    lineRows.Text(std::string(before, 'a')).Do(Special::kTab).Text("b  c ");
    lineRows.Do(Special::kLineBreak);
  }
  Prose(lineRows, 20).Do(Special::kLineBreak).Text("x").Do(Special::kTab).Text("y").Para();
  add("rows between line breaks", std::move(lineRows.End()));
  // Six words have 29 characters, so 9000 make 43500. In the first two paragraphs the tab comes
  // only after all of them, long after the start of the paragraph had to be written.
  Script long_;
  Prose(long_.Section(), 9000).Do(Special::kTab).Text("b").Para();
  Prose(long_, 9000).Do(Special::kTab).Text("b").Para();
  Row(long_, 3);
  Prose(long_, 9000).Para().End();  // follows a row: held as events, past the buffer
  add("paragraphs longer than the buffer", std::move(long_));
  Script cut;
  Prose(cut.Section(), 30).Para();
  Prose(cut, 30);  // the document stops short
  add("a document that stops short", std::move(cut));
  // A row is followed by prose with neither a paragraph end nor an End, so both the row and the
  // unfinished text must still be handed on when the renderer is destroyed.
  Script cutRow;
  Row(Prose(cutRow.Section(), 30).Para(), 5);
  Prose(cutRow, 30);
  add("a document that stops short after a row", std::move(cutRow));

  for (const Case& c : cases) {
    // The event path is the reference, so no expected text is written out. The case name is added
    // because the strings can run to tens of thousands of characters.
    EXPECT_EQ(RenderedWhole(c.script, true, c.codePage), RenderedWhole(c.script, false, c.codePage))
        << c.name;
  }
}

}  // namespace
}  // namespace jw::convert::testing
