/*
 * Checks the pandoc JSON that the renderer writes for scripted documents, comparing it as parsed
 * JSON with expected blocks put together from small string helpers. One table of cases drives two
 * tests: the first checks the blocks, the second that the character run gives the same output as
 * single events. Further tests cover the title and date in the metadata and the date field under
 * each field style. The last two drive a renderer by hand, since they look at the stream before
 * the document ends or stop without an end-of-document break.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "convert/event_script.h"
#include "convert/render/format_registry.h"
#include "convert/render/renderer.h"

namespace jw::convert::testing {
namespace {

using nlohmann::json;

// The document's blocks, after checking that the output is one JSON document of API 1.22.
json Blocks(const Script& script, const RenderOptions& options = {}) {
  // json::parse throws on broken JSON and on anything after the first value, which fails the test,
  // so a stray comma or a second document cannot pass.
  const json document = json::parse(Render(Format::kPandoc, script, options));
  EXPECT_EQ(document.at("pandoc-api-version"), json({1, 22}));
  return document.at("blocks");
}

// The JSON of a paragraph's Div holding its inlines.
std::string Paragraph(std::string_view align, std::string_view inlines) {
  // Left is the plain case and gets no style. For "center" the attributes become align=center
  // followed by style "text-align: center"; the leading comma in the literal joins the second pair
  // to the first.
  const std::string style =
      align == "left" ? "" : R"(,["style","text-align: )" + std::string(align) + "\"]";
  // A pandoc attribute is a triple of identifier, classes and key-value pairs. Here the identifier
  // is empty, the class is "paragraph" and the pairs carry the alignment. Empty inlines give a
  // Para with an empty list, which is how the cases write an empty paragraph.
  return R"({"t":"Div","c":[["",["paragraph"],[["align",")" + std::string(align) + "\"]" + style +
         R"(]],[{"t":"Para","c":[)" + std::string(inlines) + "]}]]}";
}
// The text goes into the JSON as it is, so the caller must escape it: a word shown as "c\d" in
// quotes is passed as \"c\\d\".
std::string Str(std::string_view text) { return R"({"t":"Str","c":")" + std::string(text) + "\"}"; }
constexpr std::string_view kSpace = R"({"t":"Space"})";
constexpr std::string_view kBreak = R"({"t":"LineBreak"})";
// Puts commas between JSON fragments. The views may point at temporary strings, since those live
// until the end of the full expression that calls this. No part may be empty: an empty first part
// would be lost and a later one would leave a bare comma.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts)
    joined += (joined.empty() ? "" : ",") + std::string(part);
  return joined;
}
// For inlines whose content is nothing but a list of inlines, such as Strong or Emph. A Span also
// needs an attribute triple, so the cases write it out.
std::string Wrap(std::string_view type, std::string_view inlines) {
  return R"({"t":")" + std::string(type) + R"(","c":[)" + std::string(inlines) + "]}";
}

struct Case {
  std::string name;
  Script script;
  std::string blocks;  // the expected JSON array
  // GoogleTest finds this when it prints a parameter; without it a failure would show the raw
  // bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class PandocRendering : public ::testing::TestWithParam<Case> {};

// Both sides are parsed first, so spacing and the order of keys in an object do not matter, while
// the order of blocks and inlines does.
TEST_P(PandocRendering, WritesTheExpectedBlocks) {
  EXPECT_EQ(Blocks(GetParam().script), json::parse(GetParam().blocks)) << GetParam().name;
}

// The driver appends what the renderer's run takes without an event, also into a line held while
// it may be a row: the output is the same.
TEST_P(PandocRendering, WritesTheSameThroughTheCharacterRun) {
  // This compares the output text itself, so here even a difference in spacing fails.
  EXPECT_EQ(RenderThroughRun(Format::kPandoc, GetParam().script),
            Render(Format::kPandoc, GetParam().script))
      << GetParam().name;
}

// The type of a stop gives the alignment of the column that follows it: left gives AlignDefault,
// right AlignRight and centre AlignCenter. The first column has no stop before it and is
// AlignDefault, so two stops make three columns.
const TabStop kLeftStop{TabType::kLeft, '.', 0, 1440};
const TabStop kRightStop{TabType::kRight, '.', 0, 2880};
const TabStop kCentreStop{TabType::kCentre, '.', 0, 4320};

// In order: attributes, alignment, row span, column span and blocks. The cell leaves its alignment
// at the default, since the column states it.
std::string Cell(std::string_view inlines) {
  return R"([["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[)" + std::string(inlines) +
         "]}]]";
}
// A cell without text holds no block at all, not a Plain with an empty list. It also fills up a
// row that has fewer tabs than the table has columns.
constexpr std::string_view kEmptyCell = R"([["",[],[]],{"t":"AlignDefault"},1,1,[]])";
std::string Row(std::initializer_list<std::string_view> cells) {
  return R"([["",[],[]],[)" + Join(cells) + "]]";
}
// Takes the columns, the head row and the body rows, each as a comma-separated list without its
// brackets. The other parts are fixed: an empty caption, one body with no row-head columns and no
// head rows of its own, and an empty foot.
std::string Table(std::string_view columns, std::string_view head, std::string_view rows) {
  return R"({"t":"Table","c":[["",[],[]],[null,[]],[)" + std::string(columns) +
         R"(],[["",[],[]],[)" + std::string(head) + R"(]],[[["",[],[]],0,[],[)" +
         std::string(rows) + R"(]]],[["",[],[]],[]]]})";
}
// Pairs the alignment with a default width, so the positions of the tab stops do not show in the
// table.
std::string Col(std::string_view align) {
  return R"([{"t":")" + std::string(align) + R"("},{"t":"ColWidthDefault"}])";
}

std::vector<Case> Cases() {
  // The break is given as raw blocks for two output formats. Pandoc's writers leave out raw blocks
  // meant for another format, so each takes its own.
  const std::string pageBreak =
      R"({"t":"Div","c":[["",["page-break"],[]],[)"
      R"({"t":"RawBlock","c":["openxml","<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"]},)"
      R"({"t":"RawBlock","c":["latex","\\newpage"]}]]})";
  // Turning bold off inside italic closes both and reopens italic: Strong holds "b" and Emph "bi",
  // then a new Emph holds "i". A line break ends a table row just as a paragraph does, and the
  // first row becomes the head. It takes two tabbed lines to make a table; a single one stays a
  // paragraph with its tab as a Space, as does "c", tab, "3" after the page break. With three
  // stops and a first column empty in both rows, three of the four columns remain, aligned by the
  // stops before them.
  return {
      {"WordsAndOneSpaceForEachRunOfThem", OneParagraph("a  b \"c\\d\""),
       "[" + Paragraph("left", Join({Str("a"), kSpace, Str("b"), kSpace, Str(R"(\"c\\d\")")})) +
           "]"},
      {"AlignmentOfEachParagraph",
       Script()
           .Section()
           .Align(Alignment::kCentre)
           .Text("c")
           .Para()
           .Align(Alignment::kRight)
           .Text("r")
           .Para()
           .Align(Alignment::kJustified)
           .Text("j")
           .Para()
           .End(),
       "[" + Paragraph("center", Str("c")) + "," + Paragraph("right", Str("r")) + "," +
           Paragraph("justify", Str("j")) + "]"},
      {"AttributesNestAndReopenWhereTheyChange",
       Script()
           .Section()
           .On(Attribute::kBold)
           .Text("b")
           .On(Attribute::kItalic)
           .Text("bi")
           .Off(Attribute::kBold)
           .Text("i")
           .Off(Attribute::kItalic)
           .Text(" x")
           .Para()
           .End(),
       "[" +
           Paragraph("left", Join({Wrap("Strong", Join({Str("b"), Wrap("Emph", Str("bi"))})),
                                   Wrap("Emph", Str("i")), kSpace, Str("x")})) +
           "]"},
      {"EveryAttribute",
       Script()
           .Section()
           .On(Attribute::kUnderline)
           .Text("u")
           .Off(Attribute::kUnderline)
           .On(Attribute::kStrikethrough)
           .Text("s")
           .Off(Attribute::kStrikethrough)
           .On(Attribute::kSuperscript)
           .Text("p")
           .Off(Attribute::kSuperscript)
           .On(Attribute::kSubscript)
           .Text("b")
           .Off(Attribute::kSubscript)
           .Para()
           .End(),
       "[" +
           Paragraph("left", Join({Wrap("Underline", Str("u")), Wrap("Strikeout", Str("s")),
                                   Wrap("Superscript", Str("p")), Wrap("Subscript", Str("b"))})) +
           "]"},
      {"AttributesStillOnCloseAtTheParagraphsEnd",
       Script().Section().On(Attribute::kBold).Text("a").Para().Text("b").Para().End(),
       "[" + Paragraph("left", Wrap("Strong", Str("a"))) + "," +
           Paragraph("left", Wrap("Strong", Str("b"))) + "]"},
      {"LineBreaksWithinAndNoneAtTheEnd",
       Script()
           .Section()
           .Do(Special::kLineBreak)
           .Text("a")
           .Do(Special::kLineBreak)
           .Do(Special::kLineBreak)
           .Text("b")
           .Do(Special::kLineBreak)
           .Para()
           .End(),
       "[" + Paragraph("left", Join({kBreak, Str("a"), kBreak, kBreak, Str("b")})) + "]"},
      {"PageBreakSplitsTheParagraph",
       Script()
           .Section()
           .Align(Alignment::kCentre)
           .Text("a")
           .Do(Special::kPageBreak)
           .Text("b")
           .Para()
           .End(),
       "[" + Paragraph("center", Str("a")) + "," + pageBreak + "," + Paragraph("center", Str("b")) +
           "]"},
      {"SpecialCharacters",
       Script()
           .Section()
           .Text("a")
           .Do(Special::kNonBreakingSpace)
           .Text("b")
           .Do(Special::kNonBreakingHyphen)
           .Text("c")
           .Do(Special::kOptionalHyphen)
           .Text("d")
           .Do(Special::kTab)
           .Text("e")
           .Para()
           .End(),
       "[" + Paragraph("left", Join({Str("a\u00A0b\u2011cd"), kSpace, Str("e")})) + "]"},
      {"FieldsAreSpansOfTheirText",
       Script()
           .Section()
           .Text("p. ")
           .Do(Special::kPageNumberField)
           .Text(" ")
           .Do(Special::kDateField)
           .Para()
           .End(),
       "[" +
           Paragraph(
               "left",
               Join({Str("p."), kSpace,
                     R"({"t":"Span","c":[["",["field-page"],[]],[)" + Str("[page]") + "]]}", kSpace,
                     R"({"t":"Span","c":[["",["field-date"],[]],[)" + Str("[date]") + "]]}"})) +
           "]"},
      {"EmptyParagraphsKeptButNotAtTheEnd",
       Script()
           .Section()
           .Text("a")
           .Para()
           .On(Attribute::kBold)
           .Para()
           .Off(Attribute::kBold)
           .Text("b")
           .Para()
           .Para()
           .Para()
           .End(),
       "[" + Paragraph("left", Str("a")) + "," + Paragraph("left", "") + "," +
           Paragraph("left", Str("b")) + "]"},
      {"TabbedLinesOnTheSameStopsAreATable",
       Script()
           .Section()
           .Text("intro")
           .Do(Special::kLineBreak)
           .Tabs({kRightStop, kCentreStop})
           .On(Attribute::kBold)
           .Text("Item")
           .Do(Special::kTab)
           .Text("Price")
           .Do(Special::kTab)
           .Text("Note")
           .Off(Attribute::kBold)
           .Do(Special::kLineBreak)
           .Text("Rope \"x\\y\"")
           .Do(Special::kTab)
           .Text("3.15")
           .Para()
           .Text("no tab")
           .Para()
           .End(),
       "[" + Paragraph("left", Str("intro")) + "," +
           Table(Join({Col("AlignDefault"), Col("AlignRight"), Col("AlignCenter")}),
                 Row({Cell(Wrap("Strong", Str("Item"))), Cell(Wrap("Strong", Str("Price"))),
                      Cell(Wrap("Strong", Str("Note")))}),
                 Row({Cell(Join({Str("Rope"), kSpace, Str(R"(\"x\\y\")")})), Cell(Str("3.15")),
                      kEmptyCell})) +
           "," + Paragraph("left", Join({Str("no"), kSpace, Str("tab")})) + "]"},
      {"LeadingColumnsEmptyInEveryRowAreLeftOut",
       Script()
           .Section()
           .Tabs({kLeftStop, kRightStop, kCentreStop})
           .Do(Special::kTab)
           .Text("a")
           .Do(Special::kTab)
           .Text("1")
           .Do(Special::kTab)
           .Text("x")
           .Para()
           .Do(Special::kTab)
           .Text("b")
           .Do(Special::kTab)
           .Text("2")
           .Para()
           .End(),
       "[" +
           Table(Join({Col("AlignDefault"), Col("AlignRight"), Col("AlignCenter")}),
                 Row({Cell(Str("a")), Cell(Str("1")), Cell(Str("x"))}),
                 Row({Cell(Str("b")), Cell(Str("2")), kEmptyCell})) +
           "]"},
      {"AParagraphOfLineBreaksAloneIsAnEmptyOne",
       Script()
           .Section()
           .Text("a")
           .Para()
           .Do(Special::kLineBreak)
           .Do(Special::kLineBreak)
           .Para()
           .Text("b")
           .Para()
           .End(),
       "[" + Paragraph("left", Str("a")) + "," + Paragraph("left", "") + "," +
           Paragraph("left", Str("b")) + "]"},
      {"AnEmptyParagraphAfterATableFollowsIt",
       Script()
           .Section()
           .Tabs({kLeftStop})
           .Text("a")
           .Do(Special::kTab)
           .Text("1")
           .Do(Special::kLineBreak)
           .Text("b")
           .Do(Special::kTab)
           .Text("2")
           .Para()
           .Para()
           .Text("c")
           .Para()
           .End(),
       "[" +
           Table(Join({Col("AlignDefault"), Col("AlignDefault")}),
                 Row({Cell(Str("a")), Cell(Str("1"))}), Row({Cell(Str("b")), Cell(Str("2"))})) +
           "," + Paragraph("left", "") + "," + Paragraph("left", Str("c")) + "]"},
      {"OneTabbedLineIsNoTable",
       Script()
           .Section()
           .Align(Alignment::kRight)
           .Tabs({kLeftStop})
           .Text("a")
           .Do(Special::kTab)
           .Text("b")
           .Para()
           .Align(Alignment::kLeft)
           .Text("c")
           .Para()
           .End(),
       "[" + Paragraph("right", Join({Str("a"), kSpace, Str("b")})) + "," +
           Paragraph("left", Str("c")) + "]"},
      {"APageBreakEndsTheTable",
       Script()
           .Section()
           .Tabs({kLeftStop})
           .Text("a")
           .Do(Special::kTab)
           .Text("1")
           .Do(Special::kLineBreak)
           .Text("b")
           .Do(Special::kTab)
           .Text("2")
           .Do(Special::kPageBreak)
           .Text("c")
           .Do(Special::kTab)
           .Text("3")
           .Para()
           .End(),
       "[" +
           Table(Join({Col("AlignDefault"), Col("AlignDefault")}),
                 Row({Cell(Str("a")), Cell(Str("1"))}), Row({Cell(Str("b")), Cell(Str("2"))})) +
           "," + pageBreak + "," + Paragraph("left", Join({Str("c"), kSpace, Str("3")})) + "]"},
  };
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, PandocRendering, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(PandocMeta, TitleAndDateAreMetaInlines) {
  RenderOptions options;
  options.title = "old \"letter\"";
  options.metadata.modified = host::FileTime{736'511'400, 0};  // 1993-05-04T10:30:00Z
  // The time zone is fixed so that the expected day does not depend on the machine: 10:30 UTC is
  // already the next day in a zone 14 hours ahead. tzset makes the C library take up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  const json document = json::parse(Render(Format::kPandoc, OneParagraph("x"), options));
  // The title is split into words and spaces like body text, and its quotes must survive the
  // escaping.
  EXPECT_EQ(document.at("meta"), json::parse(R"({
    "title":{"t":"MetaInlines","c":[{"t":"Str","c":"old"},{"t":"Space"},{"t":"Str","c":"\"letter\""}]},
    "date":{"t":"MetaInlines","c":[{"t":"Str","c":"1993-05-04"}]}})"));
  // No title and no date without them.
  EXPECT_EQ(json::parse(Render(Format::kPandoc, OneParagraph("x"))).at("meta"), json::object());
}

// Fields show what plain text shows under each --fields.
TEST(PandocFields, DateFieldShowsTheDocumentsDateWithFieldsFile) {
  setenv("TZ", "UTC", 1);
  tzset();
  const Script script = Script().Section().Do(Special::kDateField).Para().End();
  // The file style shows the modified time in the given date format; the other two show the
  // placeholder, although the same time and format are set.
  for (const auto& [style, shown] :
       {std::pair{FieldStyle::kFile, "04 May 1993"}, std::pair{FieldStyle::kText, "[date]"},
        std::pair{FieldStyle::kLive, "[date]"}}) {
    RenderOptions options;
    options.fields = style;
    options.dateFormat = "%d %B %Y";
    options.metadata.modified = host::FileTime{736'511'400, 0};
    // Plain text is rendered with the same options, which ties both formats to one expected
    // string. The newline ends its single paragraph.
    EXPECT_EQ(Render(Format::kText, script, options), std::string(shown) + "\n");
    // The path goes from the first block, a Div, to its block list, the Para in it and that Para's
    // first inline, which is the field's Span.
    const json span = Blocks(script, options)[0]["c"][1][0]["c"][0];
    EXPECT_EQ(span["c"][0], json::parse(R"(["",["field-date"],[]])"));
    std::string joined;
    // "04 May 1993" arrives as three Str with a Space between them, so the text is put together
    // again. The type is tested first because a Space has no "c" to read.
    for (const json& inline_ : span["c"][1])
      joined += inline_["t"] == "Space" ? std::string(" ") : inline_["c"].get<std::string>();
    EXPECT_EQ(joined, shown);
  }
}

// Each paragraph is handed on when its break comes, not kept to the end of the document.
TEST(PandocStreaming, AParagraphIsWrittenWhenItsBreakComes) {
  // The stream is declared before the renderer that writes to it, so it is destroyed after it.
  std::ostringstream out;
  auto renderer = MakeRenderer(Format::kPandoc, out, RenderOptions{});
  renderer->SectionStart(0, 0, 0);
  for (const char c : std::string("first")) renderer->Character(static_cast<std::uint8_t>(c));
  renderer->Break(host::BreakKind::kParagraph);
  // No end-of-document break has come yet, so the output is searched as plain text and not parsed.
  EXPECT_NE(out.str().find("first"), std::string::npos);
  renderer->Break(host::BreakKind::kEndOfDocument);
  // Once the document has ended, the pieces written so far must add up to valid JSON; accept
  // reports this without throwing.
  EXPECT_TRUE(json::accept(out.str()));
}

// A document cut short is still one complete JSON document.
TEST(PandocStreaming, FinishClosesWhatIsOpen) {
  std::ostringstream out;
  auto renderer = MakeRenderer(Format::kPandoc, out, RenderOptions{});
  renderer->SectionStart(0, 0, 0);
  // Leaves as much open as possible: bold is on, and the line has a tab at a defined stop, so it
  // may still become a table row. No break follows it.
  renderer->AttributeChanged(host::Attribute::kBold, true);
  renderer->BeginTabStops();
  renderer->TabStopDefined(kLeftStop);
  for (const char c : std::string("a\tb")) {
    if (c == '\t')
      renderer->SpecialCharacter(Special::kTab);
    else
      renderer->Character(static_cast<std::uint8_t>(c));
  }
  // Stands in for the missing end-of-document break: the held line must be written, and bold, the
  // paragraph and the document closed.
  renderer->Finish();
  const json document = json::parse(out.str());
  // A lone tabbed line is no table, so "a", tab, "b" is expected as one block, neither lost nor
  // written twice.
  EXPECT_EQ(document["blocks"].size(), 1u);
}

}  // namespace
}  // namespace jw::convert::testing
