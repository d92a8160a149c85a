// Text laid out on a character grid: indents, tab stops of every kind with their leaders,
// alignment and wrapping, each checked by the columns its characters land in.
#include "convert/render/layout_text_renderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "convert/event_script.h"
#include "convert/render/utf8.h"

namespace jw::convert::testing {
namespace {

// An inch is 1440 twips, so a tenth of it is 144. Indents and stops are given as multiples of
// this, which lets the expected columns be read straight from the scripts.
constexpr std::int32_t kColumn = 144;  // twips a column at ten characters an inch

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// Takes the stop in columns and stores it in twips: column 10 becomes 1440. A leader of 0 leaves
// the gap blank. The product has to fit in 32 bits, so the largest column allowed is INT32_MAX /
// kColumn.
TabStop Stop(TabType type, std::int32_t column, std::int32_t leader = 0,
             std::int32_t alignChar = '.') {
  // The alignment character comes before the leader here, the reverse of the parameters above.
  // Both are plain integers, so swapping them would still compile.
  return {type, alignChar, leader, column * kColumn};
}

// Width 0 leaves the line length to the page, and with no page given it is 6.5 in, or 65 columns
// at ten an inch. A width above 0 wins over both.
std::string LaidOut(const Script& script, unsigned width = 0,
                    std::optional<PageLayout> page = std::nullopt) {
  RenderOptions options;
  options.layout = true;
  options.wrapWidth = width;
  options.page = page;
  return Render(Format::kText, script, options);
}

// The width stands last and has a default, so a case that lists three values is laid out in 40
// columns. Cases whose result hangs on where a line wraps give their own.
struct Case {
  std::string name;
  Script script;
  std::string expected;
  unsigned width = 40;
  // GoogleTest finds this through argument-dependent lookup and prints the case's name on failure
  // instead of the bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Shared by both lists of cases below; it keeps nothing between them.
class LayoutTextRendering : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutTextRendering, LaysTheParagraphOutOnTheGrid) {
  EXPECT_EQ(LaidOut(GetParam().script, GetParam().width), GetParam().expected);
}

// Columns count from 0, so text at a left stop at 10 has ten characters before it. Text at a right
// stop ends just before the column, and a decimal stop puts its alignment character in the column:
// with a comma at 10, "3,5 kg" starts at 9. Text without that character ends at the stop as at a
// right one, so "12" starts at 8 and "1.25" at 6.
std::vector<Case> StopCases() {
  // In the first case "left" fills columns 10 to 13 and "right" has to end before 20, so it starts
  // at 15 and one dot fits between them. "3.25" starts at 29 to put its point at 30, and "mid" at
  // 39 to have its middle at 40. Where text would reach back over what is already set, it starts
  // right after it: "defgh" at the right stop 6 would begin at 1, but "abc" ends at 3, so it
  // begins there.
  return {
      // Left at 10, right at 20 with dots, decimal at 30, centre at 40.
      {"EachKindOfStop",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 10), Stop(TabType::kRight, 20, '.'),
                  Stop(TabType::kDecimal, 30), Stop(TabType::kCentre, 40)})
           .Text("ab")
           .Do(Special::kTab)
           .Text("left")
           .Do(Special::kTab)
           .Text("right")
           .Do(Special::kTab)
           .Text("3.25")
           .Do(Special::kTab)
           .Text("mid")
           .Para()
           .End(),
       "ab" + Spaces(8) + "left" + "." + "right" + Spaces(9) + "3.25" + Spaces(6) + "mid\n", 60},
      {"DecimalStopAlignsItsOwnCharacterAndEndsTextWithoutIt",
       Script()
           .Section()
           .Tabs({Stop(TabType::kDecimal, 10, 0, ',')})
           .Do(Special::kTab)
           .Text("3,5 kg")
           .Do(Special::kLineBreak)
           .Do(Special::kTab)
           .Text("12")
           .Do(Special::kLineBreak)
           .Do(Special::kTab)
           .Text("1.25")
           .Para()
           .End(),
       Spaces(9) + "3,5 kg\n" + Spaces(8) + "12\n" + Spaces(6) + "1.25\n"},
      {"LeadersAsTheEventsGiveThem",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 5, '.'), Stop(TabType::kLeft, 10, '_'),
                  Stop(TabType::kRight, 15, '-'), Stop(TabType::kLeft, 20, 1)})
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kTab)
           .Text("c")
           .Do(Special::kTab)
           .Text("d")
           .Do(Special::kTab)
           .Text("e")
           .Para()
           .End(),
       "a....b____c---d" + Spaces(5) + "e\n"},
      {"ALeaderToTheEndOfTheLineIsKept",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 12, '_')})
           .Text("Signed:")
           .Do(Special::kTab)
           .Para()
           .End(),
       "Signed:_____\n"},
      // The default interval of the page is 0.5 in: five columns.
      {"PastTheLastStopTheDefaultInterval",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 3)})
           .Text("abcd")
           .Do(Special::kTab)
           .Text("x")
           .Do(Special::kTab)
           .Text("y")
           .Para()
           .End(),
       "abcd x    y\n"},
      {"AStopTheTextHasPassedIsSkipped",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 5), Stop(TabType::kLeft, 12)})
           .Text("abcdefg")
           .Do(Special::kTab)
           .Text("x")
           .Para()
           .End(),
       "abcdefg" + Spaces(5) + "x\n"},
      {"TextReachingBackOverTheTabStartsAfterIt",
       Script()
           .Section()
           .Tabs({Stop(TabType::kRight, 6), Stop(TabType::kCentre, 12)})
           .Text("abc")
           .Do(Special::kTab)
           .Text("defgh")
           .Do(Special::kTab)
           .Text("ijklmnop")
           .Para()
           .End(),
       "abcdefghijklmnop\n"},
      {"StopsCountFromTheMarginNotTheIndent",
       Script()
           .Section()
           .Indents(4 * kColumn, 0, 4 * kColumn)
           .Tabs({Stop(TabType::kLeft, 2), Stop(TabType::kLeft, 10)})
           .Text("ab")
           .Do(Special::kTab)
           .Text("c")
           .Para()
           .End(),
       Spaces(4) + "ab" + Spaces(4) + "c\n"},
      {"ATabWithNoStopInsideTheWidthIsASpace",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 50)})
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Para()
           .End(),
       "a b\n", 20},
      {"EachParagraphItsOwnStops",
       Script()
           .Section()
           .Tabs({Stop(TabType::kRight, 10)})
           .Do(Special::kTab)
           .Text("ab")
           .Para()
           .Tabs({Stop(TabType::kLeft, 4)})
           .Do(Special::kTab)
           .Text("ab")
           .Para()
           .End(),
       Spaces(8) + "ab\n" + Spaces(4) + "ab\n"},
  };
}

// Indents are left, right and first line, each counted from the margin, so 2, 0, 4 columns means
// four spaces on the first line and two on the others.
std::vector<Case> ParagraphCases() {
  // Alignment works within the width less both indents, and an odd space left over goes to the
  // right: six characters in 11 columns get (11 - 6) / 2 = 2 spaces. With indents of 4 and 2, five
  // columns remain, so "abc" moves one further and starts at 5. In the page break case, a Para
  // right after a break adds no empty line.
  return {
      {"IndentsAndWrapping",
       Script()
           .Section()
           .Indents(2 * kColumn, 0, 4 * kColumn)
           .Text("one two three four five six")
           .Para()
           .End(),
       "    one two three\n  four five six\n", 20},
      {"RightIndentNarrowsTheLine",
       Script().Section().Indents(0, 10 * kColumn, 0).Text("aaa bbb ccc ddd").Para().End(),
       "aaa bbb\nccc ddd\n", 20},
      {"LineBreakStartsALineAtTheLeftIndent",
       Script()
           .Section()
           .Indents(2 * kColumn, 0, 4 * kColumn)
           .Text("a")
           .Do(Special::kLineBreak)
           .Text("  b")
           .Para()
           .End(),
       "    a\n    b\n"},
      {"CentredAndRightAlignedInTheTextWidth",
       Script()
           .Section()
           .Align(Alignment::kCentre)
           .Text("abc")
           .Para()
           .Align(Alignment::kRight)
           .Text("abc")
           .Para()
           .Align(Alignment::kCentre)
           .Indents(4 * kColumn, 2 * kColumn, 4 * kColumn)
           .Text("abc")
           .Para()
           .End(),
       Spaces(4) + "abc\n" + Spaces(8) + "abc\n" + Spaces(5) + "abc\n", 11},
      {"EachWrappedLineCentred",
       Script().Section().Align(Alignment::kCentre).Text("aaaa bb cccccc").Para().End(),
       "  aaaa bb\n  cccccc\n", 11},
      {"JustifiedIsFlushLeft",
       Script().Section().Align(Alignment::kJustified).Text("aa bb cc").Para().End(), "aa bb\ncc\n",
       6},
      {"AWordRightAfterATabWrapsWhenItDoesNotFit",
       Script()
           .Section()
           .Tabs({Stop(TabType::kLeft, 15)})
           .Text("Item")
           .Do(Special::kTab)
           .Text("a long description")
           .Para()
           .End(),
       "Item" + Spaces(11) + "a\nlong description\n", 20},
      {"ALongWordStaysWhole",
       Script().Section().Text("a abcdefghijklmnopqrstuvwxyz b").Para().End(),
       "a\nabcdefghijklmnopqrstuvwxyz\nb\n", 20},
      {"SpacesAtTheStartKeptAtTheEndDropped", Script().Section().Text("   ab   ").Para().End(),
       "   ab\n"},
      {"EmptyParagraphsAreEmptyLinesButAtTheEnd",
       Script()
           .Section()
           .Text("A")
           .Para()
           .Para()
           .Text("B")
           .Do(Special::kLineBreak)
           .Para()
           .Para()
           .End(),
       "A\n\nB\n\n"},
      {"PageBreakIsAFormFeedOnItsOwnLine",
       Script()
           .Section()
           .Text("A")
           .Do(Special::kPageBreak)
           .Para()
           .Do(Special::kPageBreak)
           .Text("B")
           .Para()
           .End(),
       "A\n\f\n\f\nB\n"},
      {"FieldsAndSpecials",
       Script()
           .Section()
           .Text("on")
           .Do(Special::kNonBreakingSpace)
           .Do(Special::kDateField)
           .Text(" co")
           .Do(Special::kOptionalHyphen)
           .Text("op")
           .Do(Special::kNonBreakingHyphen)
           .Text("x ")
           .Do(Special::kPageNumberField)
           .Para()
           .End(),
       "on\u00A0[date] coop\u2011x [page]\n"},
  };
}

// The prefixes Stops and Paragraphs keep the two lists apart, so a case name has to be unique only
// within its own list.
INSTANTIATE_TEST_SUITE_P(Stops, LayoutTextRendering, ::testing::ValuesIn(StopCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Paragraphs, LayoutTextRendering, ::testing::ValuesIn(ParagraphCases()),
                         [](const auto& info) { return info.param.name; });

// Without a width the lines are the page's text width, at ten characters an inch when the font
// names no other pitch.
TEST(LayoutTextRenderer, WrapsAtThePagesTextWidth) {
  // Thirteen words of four letters and twelve spaces make 64 characters, one less than the 65
  // columns of letter paper.
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
  // The chain is built on a temporary that is destroyed at the end of this statement, so its
  // result is moved into script first. Right alignment makes the line length visible, as the
  // leading spaces are what the words leave free.
  const Script script = std::move(Script()
                                      .Section()
                                      .Fonts({{0, "Courier 10cpi"}})
                                      .Font(0)
                                      .Align(Alignment::kRight)
                                      .Text(words)
                                      .Para()
                                      .End());
  PageLayout page;
  page.width = 7200;  // 5 in, less 0.5 in margins: 40 columns
  page.leftMargin = 720;
  page.rightMargin = 720;
  // Eight words take 39 of the 40 columns, leaving one space in front; the other five take 24,
  // leaving 16. At width 30 six words take 29 columns, and the last word alone gets 26 spaces.
  EXPECT_EQ(LaidOut(script, 0, page), Spaces(1) + "aaaa bbbb cccc dddd eeee ffff gggg hhhh\n" +
                                          Spaces(16) + "iiii jjjj kkkk llll mmmm\n");
  // The letter paper's 6.5 in when the page is not known.
  EXPECT_EQ(LaidOut(script), Spaces(1) + words + "\n");
  // --width wins over the page.
  EXPECT_EQ(LaidOut(script, 30, page), Spaces(1) + "aaaa bbbb cccc dddd eeee ffff\n" + Spaces(1) +
                                           "gggg hhhh iiii jjjj kkkk llll\n" + Spaces(26) +
                                           "mmmm\n");
}

// A hostile paragraph cannot make lines (or what the renderer holds) without bound: indents and
// stops past the width, a million spaces, a word with no end. Nor is a character ever cut.
TEST(LayoutTextRenderer, HostileParagraphsStayWithinTheirLines) {
  Script script;
  // Dividing INT32_MAX by kColumn keeps the multiplication in Stop from overflowing. The second
  // paragraph takes the indents to the other extreme, down to INT32_MIN, and clears the stops so
  // that its tabs fall on the default interval.
  script.Section()
      .Indents(INT32_MAX, INT32_MAX, INT32_MAX)
      .Tabs({Stop(TabType::kRight, INT32_MAX / kColumn, '.')})
      .Text("a")
      .Do(Special::kTab)
      .Text("b")
      .Para()
      .Indents(-1000, -1000, INT32_MIN)
      .Tabs({})
      .Text(std::string(1000000, ' '))
      .Text("x")
      .Do(Special::kTab)
      .Text(std::string(1000000, ' '))
      .Do(Special::kTab)
      .Text("y")
      .Para()
      .Text(std::string(10000, '\xE9'))  // code page 437: U+0398, two bytes in UTF-8
      .Para()
      .End();
  const std::string text = LaidOut(script, 20);
  std::size_t lines = 0;
  std::size_t start = 0;
  // Each pass takes one line; end is set in the condition and start then moves past the newline,
  // so when the loop stops, start is just after the last newline.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(text.data() + start, end - start);
    // Decoded first so that the size below counts characters: the long word has 10000 of them but
    // takes 20000 bytes.
    const std::u32string decoded = FromUtf8(line);
    // U+FFFD stands for bytes that do not decode, which is what a two-byte character split between
    // two lines would leave.
    EXPECT_EQ(decoded.find(U'\uFFFD'), std::u32string::npos) << "a character was cut";
    // A word is kept whole even when it is wider than the line, so a line may pass the 20 columns,
    // but by no more than kLongestWord.
    EXPECT_LE(decoded.size(), 20 + LayoutTextRenderer::kLongestWord);
    ++lines;
  }
  // Holds only when the text ends in a newline; a tail without one would have escaped the checks
  // in the loop.
  EXPECT_EQ(start, text.size());
  // Keeps the test from passing on empty or nearly empty output, for which the loop would have
  // little or nothing to check.
  EXPECT_GE(lines, 5u);
  // Two lines of 19 spaces, a letter and a newline are 2 * 21 = 42 characters. The huge indent is
  // held to the last of the 20 columns, which leaves room for one character, so "b" goes to a line
  // of its own.
  EXPECT_EQ(text.substr(0, 42), Spaces(19) + "a\n" + Spaces(19) + "b\n");
}

}  // namespace
}  // namespace jw::convert::testing
