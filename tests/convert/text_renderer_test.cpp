/*
 * Renders scripts of document events as plain text and compares the complete UTF-8 result. A table
 * supplies the name, script and expected string of each parameterised case, and a separate test
 * renders one script under two chosen code pages.
 */
#include <gtest/gtest.h>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

using Case = RenderCase;

class TextRendering : public ::testing::TestWithParam<Case> {};

TEST_P(TextRendering, WritesExpectedText) {
  EXPECT_EQ(Render(Format::kText, GetParam().script), GetParam().expected);
}

// Empty paragraphs count only when text follows: "A" and three paragraph ends give "A\n", but with
// "B" after them all three newlines appear.
std::vector<Case> TextCases() {
  // Some literals are split because a hex escape takes in every hex digit after it: the 'e' after
  // \xE1 or the 'b' after \x7F would otherwise join the number.
  return {
      {"OneLinePerParagraph", Script().Section().Text("One").Para().Text("Two").Para().End(),
       "One\nTwo\n"},
      {"UnterminatedLastParagraphGetsNewline", Script().Section().Text("Last").End(), "Last\n"},
      {"EmptyDocumentWritesNothing", Script().Section().End(), ""},
      {"InnerEmptyParagraphsKept",
       Script().Section().Text("A").Para().Para().Para().Text("B").Para().End(), "A\n\n\nB\n"},
      {"TrailingEmptyParagraphsDropped", Script().Section().Text("A").Para().Para().Para().End(),
       "A\n"},
      {"Specials",
       Script()
           .Section()
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kLineBreak)
           .Text("c")
           .Do(Special::kNonBreakingSpace)
           .Text("d")
           .Do(Special::kNonBreakingHyphen)
           .Text("e")
           .Do(Special::kPageBreak)
           .Para()
           .End(),
       "a\tb\nc\u00A0d\u2011e\f\n"},
      {"HyphenWritesNothingAndFieldsArePlaceholders",
       Script()
           .Section()
           .Text("co")
           .Do(Special::kOptionalHyphen)
           .Text("op ")
           .Do(Special::kDateField)
           .Do(Special::kPageNumberField)
           .Para()
           .End(),
       "coop [date][page]\n"},
      {"FormattingIsIgnored",
       Script()
           .Section()
           .Height(24)
           .Font(1)
           .On(Attribute::kBold)
           .Text("b")
           .Off(Attribute::kBold)
           .Align(Alignment::kCentre)
           .Text("c")
           .Para()
           .End(),
       "bc\n"},
      {"CodePage437ToUtf8",
       OneParagraph("Gr\x81\xE1"
                    "e \xB0"),
       "Gr\u00FC\u00DFe \u2591\n"},
      {"ControlBytesDropped",
       OneParagraph("a\x01\x1B\x7F"
                    "b"),
       "ab\n"},
  };
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, TextRendering, ::testing::ValuesIn(TextCases()),
                         [](const auto& info) { return info.param.name; });

TEST(TextRenderer, UsesTheChosenCodePage) {
  // The same three bytes go through both code pages, so only the option can change the result:
  // 0x80 is the euro sign in 1252 and a capital C with cedilla in 850.
  const Script script = OneParagraph("\x80\x93\xE9");
  RenderOptions options;
  options.codePage = CodePage::Of(1252);
  EXPECT_EQ(Render(Format::kText, script, options), "\u20AC\u201C\u00E9\n");
  options.codePage = CodePage::Of(850);
  EXPECT_EQ(Render(Format::kText, script, options), "\u00C7\u00F4\u00DA\n");
}

}  // namespace
}  // namespace jw::convert::testing
