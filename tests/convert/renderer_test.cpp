#include "convert/render/renderer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

constexpr Format kAllFormats[] = {Format::kText, Format::kMarkdown, Format::kHtml,
                                  Format::kRtf,  Format::kTrace,    Format::kDocx,
                                  Format::kOdt,  Format::kPandoc};
// The formats written as text as the events arrive; the packaged ones are written at the end.
constexpr Format kStreamedFormats[] = {Format::kText, Format::kMarkdown, Format::kHtml,
                                       Format::kRtf,  Format::kTrace,    Format::kPandoc};

TEST(ParseFormat, AcceptsNamesAndAliases) {
  const std::pair<std::string_view, Format> cases[] = {
      {"text", Format::kText},   {"txt", Format::kText},      {"markdown", Format::kMarkdown},
      {"md", Format::kMarkdown}, {"HTML", Format::kHtml},     {"htm", Format::kHtml},
      {"rtf", Format::kRtf},     {"trace", Format::kTrace},   {"DOCX", Format::kDocx},
      {"odt", Format::kOdt},     {"Pandoc", Format::kPandoc}, {"json", Format::kPandoc},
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

TEST(FormatForExtension, KnowsEachFormatsExtensionsInAnyCase) {
  const std::pair<std::string_view, Format> cases[] = {
      {".txt", Format::kText},          {".MD", Format::kMarkdown},
      {".markdown", Format::kMarkdown}, {".Markdown", Format::kMarkdown},
      {".html", Format::kHtml},         {".HTM", Format::kHtml},
      {".rtf", Format::kRtf},           {".trace", Format::kTrace},
      {".docx", Format::kDocx},         {".odt", Format::kOdt},
      {".JSON", Format::kPandoc},
  };
  for (const auto& [extension, expected] : cases)
    EXPECT_EQ(FormatForExtension(extension), expected) << extension;
  // A -t name is no extension unless a format's files are named so.
  for (const std::string_view extension : {"", ".", "txt", ".pdf", ".doc", ".text", ".jw"})
    EXPECT_EQ(FormatForExtension(extension), std::nullopt) << extension;
}

TEST(FormatForExtension, ListedExtensionsNameTheirFormat) {
  for (const Format format : kAllFormats) {
    const auto extensions = ExtensionsOf(format);
    ASSERT_FALSE(extensions.empty());
    EXPECT_EQ(extensions.front(), Describe(format).extension);
    for (const std::string_view extension : extensions)
      EXPECT_EQ(FormatForExtension(extension), format) << extension;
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
      {Format::kHtml, {"font-family: 'F\u00F8'", ">\u00F8</span>"}},
      {Format::kRtf, {"\\falt F\\u248\\'f8}", "\\f0\\u248\\'f8\\par"}},
  };
  RenderOptions options;
  options.codePage = CodePage::Of(850);
  for (const auto& [format, expected] : cases) {
    const std::string out = Render(format, script, options);
    for (const std::string& piece : expected)
      EXPECT_NE(out.find(piece), std::string::npos) << FormatName(format) << ": " << out;
  }
}

// The formats that spell a character alike wherever it stands have the driver append each
// printable character of every code page itself: none is left to its slower event because its
// spelling is longer than the run's record (RTF's \u233\'e9 is nine bytes).
TEST(Renderers, RunSpellsEveryPrintableCharacterOfEveryCodePage) {
  for (const Format format : {Format::kText, Format::kHtml, Format::kRtf}) {
    for (const CodePage page : kCodePages) {
      RenderOptions options;
      options.codePage = page;
      std::ostringstream out;
      auto renderer = MakeRenderer(format, out, options);
      const host::CharacterRun* run = renderer->Run();
      ASSERT_NE(run, nullptr) << FormatName(format);
      const DecodingTable& decoding = DecodingTableOf(page);
      for (std::size_t byte = 0; byte < decoding.size(); ++byte) {
        if (IsControl(decoding[byte])) continue;
        EXPECT_NE((*run->spellings)[byte].size, 0)
            << FormatName(format) << ", code page " << page.number() << ", byte " << byte;
      }
    }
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
                              Format::kDocx, Format::kOdt, Format::kPandoc}) {
    std::ostringstream out;
    auto renderer = MakeRenderer(format, out, {});
    OneParagraph("x").Play(*renderer);
    const std::string done = out.str();
    renderer->Finish();
    EXPECT_EQ(out.str(), done) << FormatName(format);
  }
}

// Plays events into a renderer as the host driver does: a character goes into the renderer's run
// when the run takes it, and the run is closed before every event the renderer sees.
class AsTheDriverDoes final : public host::EventSink {
 public:
  explicit AsTheDriverDoes(Renderer& renderer) : renderer_(renderer), run_(renderer.Run()) {}
  std::uint64_t taken = 0;  // characters the run took

  void Character(std::uint8_t byte) override {
    if (run_ != nullptr && run_->Take(byte)) {
      ++taken;
      return;
    }
    Event().Character(byte);
  }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Event().SectionStart(a, b, c);
  }
  void BeginFontTable() override { Event().BeginFontTable(); }
  void FontEntry(const host::FontInfo& font) override { Event().FontEntry(font); }
  void EndFontTable() override { Event().EndFontTable(); }
  void CharHeight(std::uint16_t h) override { Event().CharHeight(h); }
  void Font(std::uint16_t n) override { Event().Font(n); }
  void AttributeChanged(host::Attribute a, bool on) override { Event().AttributeChanged(a, on); }
  void Indents(std::int32_t l, std::int32_t r, std::int32_t f) override {
    Event().Indents(l, r, f);
  }
  void AlignmentChanged(host::Alignment a) override { Event().AlignmentChanged(a); }
  void ParagraphSpacing(std::int32_t l, std::int32_t h, std::int32_t b, std::int32_t a) override {
    Event().ParagraphSpacing(l, h, b, a);
  }
  void BeginTabStops() override { Event().BeginTabStops(); }
  void TabStopDefined(const host::TabStop& stop) override { Event().TabStopDefined(stop); }
  void EndTabStops() override { Event().EndTabStops(); }
  void SpecialCharacter(host::Special special) override { Event().SpecialCharacter(special); }
  void Break(host::BreakKind kind) override { Event().Break(kind); }
  void OtherProperty(std::int32_t s, std::int32_t a, std::int32_t b, std::int32_t c) override {
    Event().OtherProperty(s, a, b, c);
  }

 private:
  host::EventSink& Event() {
    if (run_ != nullptr) run_->Close();
    return renderer_;
  }
  Renderer& renderer_;
  host::CharacterRun* run_;
};

// Every byte of each code page, between attribute and font changes, in paragraphs long enough to
// fill the renderers' buffers and the packaged formats' text pieces more than once.
Script EveryByteDocument() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  std::string words;
  while (words.size() < 40'000) words += "plain words  (1.) #x *y* a_b \\ {z}\xA0\xFF\x81 ";
  Script script;
  script.Section().Fonts({{0, "Times"}, {1, "Courier"}}).Text("1. ").Text(bytes).Para();
  script.On(Attribute::kBold).Text("bold ").Text(bytes).Off(Attribute::kBold).Text(" plain");
  script.Do(Special::kTab).Text(words).Font(1).Height(20).Text(words).Para();
  script.On(Attribute::kItalic).Text(words).Do(Special::kLineBreak).Text("- ").Text(bytes);
  script.Do(Special::kNonBreakingSpace).Text("   end  ").Para().End();
  return script;
}

// The run is a shortcut only: what the renderer writes must not depend on which characters it
// took.
TEST(Renderers, WriteTheSameWhetherTheRunOrTheEventTakesACharacter) {
  const Script script = EveryByteDocument();
  for (const Format format : kAllFormats) {
    for (const CodePage codePage : kCodePages) {
      RenderOptions options;
      options.codePage = codePage;
      std::ostringstream direct;
      auto plain = MakeRenderer(format, direct, options);
      script.Play(*plain);
      std::ostringstream viaRun;
      auto renderer = MakeRenderer(format, viaRun, options);
      AsTheDriverDoes driver(*renderer);
      script.Play(driver);
      const std::string name =
          std::string(FormatName(format)) + " " + std::string(CodePageName(codePage));
      EXPECT_EQ(viaRun.str(), direct.str()) << name;
      EXPECT_EQ(renderer->Stats().characters, plain->Stats().characters) << name;
      EXPECT_EQ(renderer->Stats().paragraphs, plain->Stats().paragraphs) << name;
      if (format != Format::kTrace) {
        EXPECT_GT(driver.taken, 10'000u) << name;  // the run is used
      }
    }
  }
}

}  // namespace
}  // namespace jw::convert::testing
