// Text wrapped at a width: words move whole, indents are kept, tab-aligned columns and breaks
// stay where they are, and without a width the text is one line per paragraph as always.
#include <gtest/gtest.h>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

using Case = RenderCase;

// The indents in the scripts are in twips, so multiples of this read as whole text columns; ten
// columns make an inch.
constexpr std::int32_t kColumn = 144;  // twips

class WrappedTextRendering : public ::testing::TestWithParam<Case> {};

// A line may fill all 20 columns: "Submitted on [date]," is exactly 20 long and stays together.
TEST_P(WrappedTextRendering, WrapsAtTwentyColumns) {
  RenderOptions options;
  options.wrapWidth = 20;
  EXPECT_EQ(Render(Format::kText, GetParam().script, options), GetParam().expected);
}

// The first-line indent counts from the margin, not from the left indent: with 2 and 4 columns the
// first line starts at 4, not 6. A right indent of 10 leaves 10 columns, so "aaa bbb" fits and "
// ccc" would make 11. An oversized indent is cut to 19, which leaves one column for text.
std::vector<Case> WrappedCases() {
  return {
      {"WordsMoveWhole", OneParagraph("the quick brown fox jumps over the lazy dog"),
       "the quick brown fox\njumps over the lazy\ndog\n"},
      {"ShortParagraphsAndEmptyOnesAsUnwrapped",
       Script().Section().Text("A").Para().Para().Text("B").Para().Para().End(), "A\n\nB\n"},
      {"FirstLineAndLeftIndents",
       Script()
           .Section()
           .Indents(2 * kColumn, 0, 4 * kColumn)
           .Text("one two three four five six")
           .Para()
           .End(),
       "    one two three\n  four five six\n"},
      {"RightIndentNarrowsTheLine",
       Script().Section().Indents(0, 10 * kColumn, 0).Text("aaa bbb ccc ddd").Para().End(),
       "aaa bbb\nccc ddd\n"},
      {"AnIndentPastTheWidthIsCutToIt",
       Script().Section().Indents(100 * kColumn, 0, 100 * kColumn).Text("a b").Para().End(),
       std::string(19, ' ') + "a\n" + std::string(19, ' ') + "b\n"},
      {"ALongWordStaysWhole", OneParagraph("a abcdefghijklmnopqrstuvwxyz b"),
       "a\nabcdefghijklmnopqrstuvwxyz\nb\n"},
      {"LineBreaksAndTabColumnsStay",
       Script()
           .Section()
           .Text("Shackle, galvanised")
           .Do(Special::kTab)
           .Text("3.15")
           .Do(Special::kLineBreak)
           .Text("x")
           .Para()
           .End(),
       "Shackle, galvanised\t3.15\nx\n"},
      {"FieldsAreWordsOfTheirPlaceholders",
       Script()
           .Section()
           .Text("Submitted on ")
           .Do(Special::kDateField)
           .Text(", page ")
           .Do(Special::kPageNumberField)
           .Para()
           .End(),
       "Submitted on [date],\npage [page]\n"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, WrappedTextRendering, ::testing::ValuesIn(WrappedCases()),
                         [](const auto& info) { return info.param.name; });

// Wrapping may only turn spaces into newlines, so turning them back must give the input again.
TEST(WrappedTextRenderer, ALongParagraphIsTheUnwrappedTextWithNewlinesForSpaces) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "word" + std::to_string(i % 97) + " ";
  // Without this the text would end in a space that the comparison below does not expect.
  text.pop_back();
  RenderOptions options;
  options.wrapWidth = 72;
  const std::string wrapped = Render(Format::kText, OneParagraph(text), options);
  std::string joined = wrapped;
  std::size_t longest = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] != '\n') continue;
    // The newline itself is not counted, as i stands on it and start is the first column of the
    // line.
    longest = std::max(longest, i - start);
    start = i + 1;
    // The last newline ends the paragraph and replaced no space, so it stays.
    if (i + 1 < joined.size()) joined[i] = ' ';
  }
  EXPECT_EQ(joined, text + "\n");
  EXPECT_LE(longest, 72u);
  // Guards against breaking too early. Words have at most 6 letters, so a line is full only when
  // another 7 columns would pass 72, that is from 66 columns on.
  EXPECT_GT(longest, 60u);
}

}  // namespace
}  // namespace jw::convert::testing
