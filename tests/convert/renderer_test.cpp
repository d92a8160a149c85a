#include "convert/renderer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

constexpr Format kAllFormats[] = {Format::kText,  Format::kMarkdown, Format::kHtml, Format::kRtf,
                                  Format::kTrace, Format::kDocx,     Format::kOdt};
// The formats written as text as the events arrive; the packaged ones are written at the end.
constexpr Format kStreamedFormats[] = {Format::kText, Format::kMarkdown, Format::kHtml,
                                       Format::kRtf, Format::kTrace};

TEST(ParseFormat, AcceptsNamesAndAliases) {
  const std::pair<std::string_view, Format> cases[] = {
      {"text", Format::kText},   {"txt", Format::kText},    {"markdown", Format::kMarkdown},
      {"md", Format::kMarkdown}, {"HTML", Format::kHtml},   {"htm", Format::kHtml},
      {"rtf", Format::kRtf},     {"trace", Format::kTrace}, {"DOCX", Format::kDocx},
      {"odt", Format::kOdt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ParseFormat(name), expected) << name;
  for (const std::string_view name : {"", "doc", "texts", "pdf"}) {
    EXPECT_EQ(ParseFormat(name), std::nullopt) << name;
  }
}

TEST(ParseFormat, ListedNamesParseBack) {
  ASSERT_EQ(FormatNames().size(), std::size(kAllFormats));
  for (const Format format : kAllFormats) {
    EXPECT_EQ(ParseFormat(FormatName(format)), format);
  }
}

// Three paragraphs, the last left open, and specials that are no text characters.
Script CountedDocument() {
  return std::move(Script()
                       .Section()
                       .Fonts({{0, "Times"}})
                       .Text("ab")
                       .Do(Special::kTab)
                       .Para()
                       .Para()
                       .Text("\x81 ")
                       .End());
}

TEST(RenderStats, CountTheSameInEveryFormat) {
  for (const Format format : kAllFormats) {
    std::ostringstream out;
    auto renderer = MakeRenderer(format, out, {});
    CountedDocument().Play(*renderer);
    EXPECT_EQ(renderer->Stats().characters, 4u) << FormatName(format);
    EXPECT_EQ(renderer->Stats().paragraphs, 3u) << FormatName(format);
  }
}

// Byte 0x9B is U+00F8 in code page 850 (U+00A2 in the default 437), and 0x01 is a control
// character no format shows: every format reads text and font names alike.
TEST(Renderers, ReadTextAndFontNamesInTheChosenCodePage) {
  const Script script =
      std::move(Script().Section().Fonts({{0, "F\x01\x9B"}}).Font(0).Text("\x9B\x01").Para().End());
  const std::pair<Format, std::vector<std::string>> cases[] = {
      {Format::kText, {"\u00F8\n"}},
      {Format::kMarkdown, {"\u00F8\n"}},
      {Format::kHtml, {"font-family:&#39;F\u00F8&#39;", ">\u00F8</span>"}},
      {Format::kRtf, {"\\f0\\fnil F\\u248?;}", "\\f0\\u248?\\par"}},
  };
  RenderOptions options;
  options.codePage = CodePage::k850;
  for (const auto& [format, expected] : cases) {
    const std::string out = Render(format, script, options);
    for (const std::string& piece : expected)
      EXPECT_NE(out.find(piece), std::string::npos) << FormatName(format) << ": " << out;
  }
}

// Renderers must not hold the document back: a paragraph is out once its break has come.
TEST(Renderers, WriteEachParagraphBeforeTheDocumentEnds) {
  for (const Format format : kStreamedFormats) {
    std::ostringstream out;
    auto renderer = MakeRenderer(format, out, {});
    Script().Section().Text("Early").Para().Play(*renderer);
    const std::string early = out.str();
    EXPECT_TRUE(early.find("Early") != std::string::npos ||
                early.find("SOOutChar 69") != std::string::npos)
        << FormatName(format) << ": " << early;
  }
}

TEST(Renderers, FinishAfterEndOfDocumentWritesNothing) {
  for (const Format format : {Format::kText, Format::kMarkdown, Format::kHtml, Format::kRtf,
                              Format::kDocx, Format::kOdt}) {
    std::ostringstream out;
    auto renderer = MakeRenderer(format, out, {});
    OneParagraph("x").Play(*renderer);
    const std::string done = out.str();
    renderer->Finish();
    EXPECT_EQ(out.str(), done) << FormatName(format);
  }
}

}  // namespace
}  // namespace jw::convert::testing
