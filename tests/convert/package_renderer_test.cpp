// The DOCX and ODT renderers: sound packages, well-formed parts, and the document's formatting
// where a reader looks for it.
#include <gtest/gtest.h>
#include <libxml/xmlwriter.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/event_script.h"
#include "convert/package/docx_paragraph_styles.h"
#include "convert/package/xml_writer.h"
#include "convert/package_reader.h"
#include "host/error.h"

namespace jw::convert::testing {
namespace {

// The body as a reader takes it in: for DOCX with each paragraph's and run's properties resolved
// from the styles and the defaults (see ResolvedDocxDocument); for ODT with the styles its names
// refer to (see OdtDocument).
std::string ReadBody(Format format, const std::vector<PackageEntry>& entries) {
  // Every format other than kDocx is read as ODT, so this serves the package formats only.
  return format == Format::kDocx ? ResolvedDocxDocument(entries) : OdtDocument(entries);
}

std::string PartOf(const std::vector<PackageEntry>& entries, const char* name) {
  // An absent part gives an empty string, which parses to no document: XmlPart's ok() is then
  // false and Eval answers with its marker text, so a missing part fails the checks made on it.
  const auto part = std::ranges::find(entries, name, &PackageEntry::name);
  return part == entries.end() ? std::string() : part->data;
}

// Every paragraph format and every character attribute, fields, and the specials.
Script RichDocument() {
  // The first paragraph's numbers are chosen to be told apart in the output. Lengths are in
  // twentieths of a point and heights in half points: Height(24) is 12 pt. Indents gives left,
  // right and first line, the last measured from the margin like the left one, so 720 and 1080
  // come out as a first-line indent of 360. Spacing gives the line height, the space before and
  // the space after.
  return std::move(Script()
                       .Section()
                       .Fonts({{0, "Courier"}, {1, "Helv & Co"}})
                       .Height(24)
                       .Font(0)
                       .Align(Alignment::kCentre)
                       .Indents(720, 360, 1080)
                       .Spacing(240, 120, 60)
                       .Tabs({{TabType::kLeft, '.', 0, 1440},
                              {TabType::kRight, '.', '.', 2880},
                              {TabType::kCentre, '.', '_', 4320},
                              {TabType::kDecimal, ',', 0, 5760}})
                       .Text("Plain ")
                       .On(Attribute::kBold)
                       .Text("bold")
                       .Off(Attribute::kBold)
                       .On(Attribute::kItalic)
                       .On(Attribute::kUnderline)
                       .Text("iu")
                       .Off(Attribute::kItalic)
                       .Off(Attribute::kUnderline)
                       .On(Attribute::kStrikethrough)
                       .Text("s")
                       .Off(Attribute::kStrikethrough)
                       .On(Attribute::kSuperscript)
                       .Text("2")
                       .Off(Attribute::kSuperscript)
                       .On(Attribute::kSubscript)
                       .Text("3")
                       .Off(Attribute::kSubscript)
                       .Font(1)
                       .Height(20)
                       .Text("a<b&c")
                       .Para()
                       .Align(Alignment::kRight)
                       .Indents(0, 0, 0)
                       .Spacing(0, 0, 0)
                       .Tabs({})
                       .Do(Special::kTab)
                       .Do(Special::kDateField)
                       .Do(Special::kLineBreak)
                       .Do(Special::kPageNumberField)
                       .Text("x")
                       .Do(Special::kNonBreakingSpace)
                       .Do(Special::kOptionalHyphen)
                       .Do(Special::kNonBreakingHyphen)
                       .Para()
                       .Align(Alignment::kJustified)
                       .Text("before")
                       .Do(Special::kPageBreak)
                       .Text("after")
                       .Para()
                       .End());
}

// One query and the text it must give. A node set is reduced to its first node in document order,
// so a query that could match several nodes checks the first, and the count() queries beside it
// check how many there are. A query that finds nothing gives "", which fails against a non-empty
// expectation.
struct Check {
  std::string xpath;
  std::string expected;
};

// Where each property of RichDocument lands in word/document.xml.
const std::vector<Check> kDocxChecks = {
    {"(//w:p)[1]/w:pPr/w:jc/@w:val", "center"},
    {"(//w:p)[1]/w:pPr/w:ind/@w:left", "720"},
    {"(//w:p)[1]/w:pPr/w:ind/@w:right", "360"},
    {"(//w:p)[1]/w:pPr/w:ind/@w:firstLine", "360"},
    {"(//w:p)[1]/w:pPr/w:spacing/@w:line", "240"},
    {"(//w:p)[1]/w:pPr/w:spacing/@w:lineRule", "atLeast"},
    {"(//w:p)[1]/w:pPr/w:spacing/@w:before", "120"},
    {"(//w:p)[1]/w:pPr/w:spacing/@w:after", "60"},
    {"count((//w:p)[1]/w:pPr/w:tabs/w:tab)", "4"},
    {"(//w:p)[1]//w:tab[@w:pos='2880']/@w:val", "right"},
    {"(//w:p)[1]//w:tab[@w:pos='2880']/@w:leader", "dot"},
    {"(//w:p)[1]//w:tab[@w:pos='4320']/@w:val", "center"},
    {"(//w:p)[1]//w:tab[@w:pos='4320']/@w:leader", "underscore"},
    {"(//w:p)[1]//w:tab[@w:pos='5760']/@w:val", "decimal"},
    {"(//w:p)[1]", "Plain boldius23a<b&c"},
    {"count(//w:r[w:rPr/w:b])", "1"},
    {"//w:r[w:rPr/w:b]", "bold"},
    {"//w:r[w:rPr/w:i and w:rPr/w:u/@w:val='single']", "iu"},
    {"//w:r[w:rPr/w:strike]", "s"},
    {"//w:r[w:rPr/w:vertAlign/@w:val='superscript']", "2"},
    {"//w:r[w:rPr/w:vertAlign/@w:val='subscript']", "3"},
    {"//w:r[w:rPr/w:rFonts/@w:ascii='Arial']", "a<b&c"},
    {"//w:r[w:rPr/w:sz/@w:val='20']", "a<b&c"},
    {"//w:r[w:rPr/w:sz/@w:val='24'][1]", "Plain "},
    {"(//w:p)[2]/w:pPr/w:jc/@w:val", "right"},
    {"count((//w:p)[2]/w:pPr/w:tabs)", "0"},
    {"count((//w:p)[2]//w:r/w:tab)", "1"},
    {"normalize-space((//w:p)[2]/w:fldSimple[1]/@w:instr)", "DATE"},
    {"normalize-space((//w:p)[2]/w:fldSimple[2]/@w:instr)", "PAGE"},
    {"count((//w:p)[2]//w:br[not(@w:type)])", "1"},
    {"(//w:p)[2]", "x\u00A0"},
    {"count((//w:p)[2]//w:softHyphen)", "1"},
    {"count((//w:p)[2]//w:noBreakHyphen)", "1"},
    {"(//w:p)[3]/w:pPr/w:jc/@w:val", "both"},
    {"count((//w:p)[3]//w:br[@w:type='page'])", "1"},
    {"(//w:p)[3]", "beforeafter"},
    {"count(//w:p)", "3"},
};

// Follows a paragraph to the automatic or common style it names and picks a property there.
// Paragraphs count from 1, and the parentheses make the number count over the whole document and
// not within each parent. It needs the joined text of OdtDocument, since paragraph and style may
// stand in different parts.
std::string OdtParagraphProperty(int paragraph, const std::string& property) {
  return "//style:style[@style:name=(//text:p)[" + std::to_string(paragraph) +
         "]/@text:style-name]/style:paragraph-properties/" + property;
}
// Selects the spans whose style has the given text property, a condition written as it would stand
// inside an XPath predicate. Evaluated as a string it gives the first such span's text, so
// "@fo:font-weight='bold'" is expected to give "bold".
std::string OdtSpan(const std::string& textProperty) {
  return "//text:span[@text:style-name=//style:style[style:text-properties[" + textProperty +
         "]]/@style:name]";
}

// The same document as kDocxChecks, in points: 20 of the script's units make one, so the left
// indent of 720 is 36pt. The last tab stop shows the shift by the indent: (5760 - 720) / 20 =
// 252pt. There is one paragraph more than in DOCX, because there the page break stays a w:br
// inside the paragraph.
const std::vector<Check> kOdtChecks = {
    {OdtParagraphProperty(1, "@fo:text-align"), "center"},
    {OdtParagraphProperty(1, "@fo:margin-left"), "36pt"},
    {OdtParagraphProperty(1, "@fo:margin-right"), "18pt"},
    {OdtParagraphProperty(1, "@fo:text-indent"), "18pt"},
    {OdtParagraphProperty(1, "@style:line-height-at-least"), "12pt"},
    {OdtParagraphProperty(1, "@fo:margin-top"), "6pt"},
    {OdtParagraphProperty(1, "@fo:margin-bottom"), "3pt"},
    {"count(" + OdtParagraphProperty(1, "style:tab-stops/style:tab-stop") + ")", "4"},
    // Positions are relative to the left indent (36pt).
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[1]/@style:position"), "36pt"},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[2]/@style:type"), "right"},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[2]/@style:leader-text"), "."},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[3]/@style:type"), "center"},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[3]/@style:leader-text"), "_"},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[4]/@style:type"), "char"},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[4]/@style:char"), ","},
    {OdtParagraphProperty(1, "style:tab-stops/style:tab-stop[4]/@style:position"), "252pt"},
    {"(//text:p)[1]", "Plain boldius23a<b&c"},
    {OdtSpan("@fo:font-weight='bold'"), "bold"},
    {OdtSpan("@fo:font-style='italic' and @style:text-underline-style='solid'"), "iu"},
    {OdtSpan("@style:text-line-through-style='solid'"), "s"},
    {OdtSpan("starts-with(@style:text-position,'super')"), "2"},
    {OdtSpan("starts-with(@style:text-position,'sub')"), "3"},
    {OdtSpan("@style:font-name='Helv & Co' and @fo:font-size='10pt'"), "a<b&c"},
    {"//style:font-face[@style:name='Helv & Co']/@svg:font-family", "'Arial', 'Liberation Sans'"},
    {"//style:font-face[@style:name='Courier']/@style:font-pitch", "fixed"},
    {OdtParagraphProperty(2, "@fo:text-align"), "end"},
    {"count(" + OdtParagraphProperty(2, "style:tab-stops") + ")", "0"},
    {"count((//text:p)[2]//text:tab)", "1"},
    {"count((//text:p)[2]//text:date)", "1"},
    {"(//text:p)[2]//text:page-number/@text:select-page", "current"},
    {"count((//text:p)[2]//text:line-break)", "1"},
    {"(//text:p)[2]", "x\u00A0\u00AD\u2011"},
    // The page break splits the paragraph; its second half starts the new page.
    {"(//text:p)[3]", "before"},
    {"(//text:p)[4]", "after"},
    {"count(" + OdtParagraphProperty(3, "@fo:break-before") + ")", "0"},
    {OdtParagraphProperty(4, "@fo:break-before"), "page"},
    {OdtParagraphProperty(4, "@fo:text-align"), "justify"},
    {"count(//text:p)", "4"},
};

// A format and the exact entries its package holds when no title, metadata or page is asked for.
struct Packaged {
  Format format;
  std::vector<std::string> entries;  // in archive order
  // GoogleTest finds this by argument-dependent lookup and prints the format's name for a failing
  // parameter instead of the object's raw bytes.
  friend void PrintTo(const Packaged& p, std::ostream* os) { *os << FormatName(p.format); }
};

// The order counts as well as the names, since the lists are compared whole. For ODT the mimetype
// entry has to be the first.
const Packaged kPackages[] = {
    {Format::kDocx,
     {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
      "word/styles.xml", "word/fontTable.xml"}},
    {Format::kOdt, {"mimetype", "META-INF/manifest.xml", "content.xml", "styles.xml"}},
};

// Each TEST_P on this fixture runs once for every element of kPackages, so a test asks
// GetParam().format wherever the two formats differ.
class PackageRendering : public ::testing::TestWithParam<Packaged> {};

INSTANTIATE_TEST_SUITE_P(Formats, PackageRendering, ::testing::ValuesIn(kPackages),
                         [](const auto& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters, digits and underscores.
                           return std::string(FormatName(info.param.format));
                         });

// Every script is packed with every compression and read back by three readers that do not depend
// on each other: unzip, a Python script and libzip. A fault that one reader overlooks can still
// show in another.
TEST_P(PackageRendering, WritesSoundPackagesOfWellFormedParts) {
  // The full document, one with a section and nothing else, one short paragraph, and one that
  // stops without its end.
  const Script scripts[] = {RichDocument(), Script().Section().End(), OneParagraph("x"),
                            // no end of document: Finish() completes it
                            std::move(Script().Section().Fonts({{3, "Times"}}).Text("cut"))};
  for (const PackageCompression compression : kPackageCompressions) {
    for (const Script& script : scripts) {
      // Names the compression in each failure message below, which otherwise would not tell which
      // pass of the loop failed.
      SCOPED_TRACE(std::string(PackageCompressionName(compression)));
      std::ostringstream out;
      RenderOptions options;
      options.compression = compression;
      auto renderer = MakeRenderer(GetParam().format, out, options);
      script.Play(*renderer);
      // Must come before the bytes are taken: the script that was cut short is completed only
      // here.
      renderer->Finish();
      const std::string bytes = out.str();
      const ToolResult unzip = RunTool("unzip -tq", bytes);
      EXPECT_EQ(unzip.status, 0) << unzip.output;
      const ToolResult python = RunTool("python3 " JW_CONVERT_TEST_DIR "/check_zip.py", bytes);
      EXPECT_EQ(python.status, 0) << python.output;
      const auto entries = ReadPackage(bytes);
      std::vector<std::string> names;
      for (const auto& entry : entries) {
        names.push_back(entry.name);
        // The one entry that is plain text and not XML.
        if (entry.name == "mimetype") continue;
        EXPECT_TRUE(XmlPart(entry.data).ok()) << entry.name << ":\n" << entry.data;
      }
      // ReadPackage stops at the first entry it cannot read, so this comparison also catches a
      // package that libzip reads only in part.
      EXPECT_EQ(names, GetParam().entries);
    }
  }
}

TEST_P(PackageRendering, PutsTheFormattingWhereReadersLook) {
  RenderOptions liveFields;
  // The checks look for fields as elements (w:fldSimple, text:date, text:page-number); with kText
  // there would be placeholder text in their place.
  liveFields.fields = FieldStyle::kLive;
  const XmlPart xml(ReadBody(GetParam().format,
                             ReadPackage(Render(GetParam().format, RichDocument(), liveFields))));
  // Stops here when the body does not parse; otherwise each check in the table would fail with the
  // same marker text.
  ASSERT_TRUE(xml.ok());
  for (const Check& check : GetParam().format == Format::kDocx ? kDocxChecks : kOdtChecks)
    EXPECT_EQ(xml.Eval(check.xpath), check.expected) << check.xpath;
}

// Renders twice from scratch, so anything that differs from one run to the next, such as a varying
// time or order, breaks the equality.
TEST_P(PackageRendering, SameDocumentSameBytes) {
  EXPECT_EQ(Render(GetParam().format, RichDocument()), Render(GetParam().format, RichDocument()));
}

TEST_P(PackageRendering, LeavesNoTemporaryFiles) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("jw-package-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const char* saved = getenv("TMPDIR");
  // Copied before setenv, which may invalidate the string that getenv returned. After that,
  // `saved` is only compared with null.
  const std::string savedValue = saved ? saved : "";
  // Has to precede the rendering, so that temporary files made in TMPDIR land in the directory
  // that is examined at the end.
  setenv("TMPDIR", dir.c_str(), 1);
  {
    // One finished, one dropped half-way.
    Render(GetParam().format, RichDocument());
    std::ostringstream out;
    // Never finished: the renderer is destroyed at the end of this block, and what it has open
    // must go with it. It is declared after `out` and so is destroyed before the stream it was
    // given.
    auto renderer = MakeRenderer(GetParam().format, out, {});
    Script().Section().Text("half").Play(*renderer);
  }
  // A variable that was unset is removed again and not set to "", because the two are different
  // states for whoever reads it next.
  if (saved)
    setenv("TMPDIR", savedValue.c_str(), 1);
  else
    unsetenv("TMPDIR");
  // Looked at only after both renderers are gone and before the directory is removed.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

// Byte 0x9B is U+00F8 in code page 850 (U+00A2 in the default 437), and 0x01 is a control
// character no format shows.
TEST_P(PackageRendering, ReadsTextAndFontNamesInTheChosenCodePage) {
  RenderOptions options;
  // The same byte read in the default code page would give U+00A2, so the checks fail if the
  // option does not reach either the text or the font names.
  options.codePage = CodePage::Of(850);
  const auto entries = ReadPackage(Render(
      GetParam().format,
      Script().Section().Fonts({{0, "F\x01\x9B"}}).Font(0).Text("\x9B\x01").Para().End(), options));
  const bool docx = GetParam().format == Format::kDocx;
  const XmlPart xml(ReadBody(GetParam().format, entries));
  ASSERT_TRUE(xml.ok());
  // Only the letter is expected: the control character leaves nothing behind, neither in the text
  // nor in the font's name.
  EXPECT_EQ(xml.Eval(docx ? "//w:p" : "//text:p"), "\u00F8");
  // The name is one nothing is known of, which the text gives a serif stand-in for.
  const XmlPart fonts(PartOf(entries, docx ? "word/fontTable.xml" : "styles.xml"));
  EXPECT_EQ(fonts.Eval(docx ? "//w:font/w:altName/@w:val" : "//style:font-face/@style:name"),
            "F\u00F8");
}

// XML readers of ODT fold a run of spaces into one, so the first space is written as it is and the
// others as a text:s element, with a count when there is more than one: four spaces give one space
// and text:c="3". A space at the start or the end of a paragraph is written as an element even
// when it stands alone.
TEST(OdtRenderer, KeepsRunsOfSpaces) {
  struct Case {
    std::string text;
    std::string expectedParagraph;  // the content of text:p
  };
  std::vector<Case> cases = {
      {"a b", "a b"},       {"a  b", "a <text:s/>b"}, {"a    b", "a <text:s text:c=\"3\"/>b"},
      {" a", "<text:s/>a"}, {"a ", "a<text:s/>"},
  };
  // Longer text is searched for two spaces a block of bytes at a time: two spaces at each
  // place across the first blocks' edges, a space at the end, single spaces at every place.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  // The two spaces replace two letters, so every text keeps its 40 bytes while the pair moves from
  // place 1 to place 37. The bounds leave a letter on either side, because a space at an edge is
  // written differently.
  for (std::size_t at = 1; at + 2 < letters.size(); ++at) {
    cases.push_back({letters.substr(0, at) + "  " + letters.substr(at + 2),
                     letters.substr(0, at) + " <text:s/>" + letters.substr(at + 2)});
  }
  cases.push_back({letters + " ", letters + "<text:s/>"});
  std::string spaced;
  // Every second letter becomes a space, so no two spaces meet. With 40 letters the last one, at
  // place 39, is a space too, and the "z" added below keeps it from ending the paragraph.
  for (std::size_t i = 0; i < letters.size(); ++i) spaced += (i % 2 == 1 ? ' ' : letters[i]);
  cases.push_back({spaced + "z", spaced + "z"});
  for (const Case& c : cases) {
    const auto entries = ReadPackage(Render(Format::kOdt, OneParagraph(c.text)));
    const auto part = std::ranges::find(entries, "content.xml", &PackageEntry::name);
    ASSERT_NE(part, entries.end());
    // Compares the raw markup, since the string value of a paragraph would leave out the text:s
    // elements under test. The space after the name keeps the search from stopping at a longer
    // element name such as text:page-number.
    const std::size_t open = part->data.find("<text:p ");
    const std::size_t start = part->data.find('>', open) + 1;
    EXPECT_EQ(part->data.substr(start, part->data.find("</text:p>") - start), c.expectedParagraph)
        << "'" << c.text << "'";
  }
}

// The default style gives text its font and size; a span says only what differs.
TEST(OdtRenderer, WritesSpansOnlyWhereTheTextDiffersFromTheDefault) {
  // Font 0 at 24 half points comes first and is the default. The second text differs in font only
  // and the third in size only, so each needs a span of its own that names that one property.
  const auto entries = ReadPackage(Render(Format::kOdt, Script()
                                                            .Section()
                                                            .Fonts({{0, "Times"}, {1, "Courier"}})
                                                            .Font(0)
                                                            .Height(24)
                                                            .Text("plain ")
                                                            .Font(1)
                                                            .Text("mono")
                                                            .Font(0)
                                                            .Height(20)
                                                            .Text(" small")
                                                            .Para()
                                                            .End()));
  const XmlPart xml(OdtDocument(entries));
  ASSERT_TRUE(xml.ok());
  EXPECT_EQ(xml.Eval("string(//text:p)"), "plain mono small");
  // Three pieces of text but two spans: "plain " stands directly in the paragraph.
  EXPECT_EQ(xml.Eval("count(//text:span)"), "2");
  EXPECT_EQ(xml.Eval(OdtSpan("@style:font-name='Courier'")), "mono");
  EXPECT_EQ(xml.Eval(OdtSpan("@fo:font-size='10pt'")), " small");
}

// Each paragraph format is declared once, as a style its paragraphs name, and text in the
// document's first font at 12 pt says nothing of either; past the styles' cap a paragraph carries
// its own properties. Either way every paragraph reads as its format.
TEST(DocxRenderer, StatesEachParagraphFormatOnceAsAStyle) {
  // Two formats more than there may be styles, so the cap is passed whatever its value is.
  constexpr int kFormats = static_cast<int>(DocxParagraphStyles::kMaxStyles) + 2;
  Script script;
  script.Section().Fonts({{0, "Times"}}).Font(0).Height(24);
  // Format i has the indent 10 * i, which makes it unlike all the others, and is used by two
  // paragraphs: numbers 2i + 1 and 2i + 2 in the document. The first line has the same value as
  // the left indent and so adds nothing of its own.
  for (int i = 0; i < kFormats; ++i)
    script.Indents(10 * i, 0, 10 * i).Text("a").Para().Text("b").Para();
  const auto entries = ReadPackage(Render(Format::kDocx, std::move(script.End())));
  const auto styles = std::ranges::find(entries, "word/styles.xml", &PackageEntry::name);
  const auto body = std::ranges::find(entries, "word/document.xml", &PackageEntry::name);
  ASSERT_NE(styles, entries.end());
  ASSERT_NE(body, entries.end());
  EXPECT_EQ(XmlPart(styles->data).Eval("count(//w:style[@w:type='paragraph'])"),
            std::to_string(DocxParagraphStyles::kMaxStyles + 1));  // and Normal
  // The body as it stands in the package, before any style is applied, unlike `resolved` below.
  // The checks on it are about where a property is stated.
  const XmlPart written(body->data);
  // Both paragraphs of each format that got a style name it; those past the cap name none.
  EXPECT_EQ(written.Eval("count(//w:p/w:pPr/w:pStyle)"),
            std::to_string(2 * DocxParagraphStyles::kMaxStyles));
  // Paragraphs 3 and 4 are the two of format 1, so they have to share one style.
  EXPECT_EQ(written.Eval("(//w:p)[3]/w:pPr/w:pStyle/@w:val = (//w:p)[4]/w:pPr/w:pStyle/@w:val"),
            "true");
  EXPECT_EQ(written.Eval("count(//w:p[w:pPr/w:ind])"), "4");  // the two formats past the cap
  // The text is in the default font and size throughout, so no run needs properties of its own.
  EXPECT_EQ(written.Eval("count(//w:rPr)"), "0");
  const XmlPart resolved(ResolvedDocxDocument(entries));
  // Format 1 is stated by a style. The other two have the indexes kMaxStyles and kMaxStyles + 1,
  // the ones past the cap, and must read no differently.
  for (const int i : {1, kFormats - 2, kFormats - 1}) {
    for (const int paragraph : {2 * i + 1, 2 * i + 2}) {
      const std::string p = "(//w:p)[" + std::to_string(paragraph) + "]";
      EXPECT_EQ(resolved.Eval(p + "/w:pPr/w:ind/@w:left"), std::to_string(10 * i)) << p;
      EXPECT_EQ(resolved.Eval(p + "/w:pPr/w:jc/@w:val"), "left") << p;
      EXPECT_EQ(resolved.Eval(p + "//w:r/w:rPr/w:rFonts/@w:ascii"), "Times") << p;
      EXPECT_EQ(resolved.Eval(p + "//w:r/w:rPr/w:sz/@w:val"), "24") << p;
    }
  }
}

// Readers recognise an ODT file by its type standing at a fixed place near the start of the zip,
// which holds only if this entry is first, is not compressed and has no extra field. The test
// therefore looks at the bytes themselves and not through a zip library.
TEST(OdtRenderer, MimetypeEntryComesFirstStoredWithoutExtraField) {
  const std::string bytes = Render(Format::kOdt, OneParagraph("x"));
  // A local file header has 30 fixed bytes, followed by the name of 8 and the data of 39: 77 bytes
  // in all. More than that must be there for the reads below to stay inside the string.
  ASSERT_GT(bytes.size(), 38u + 39u);
  // Zip numbers are little-endian: the bytes 08 00 give 8. The cast through unsigned char keeps a
  // byte of 0x80 or more from being extended with its sign.
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  // The signature of a local file header, so the package starts with an entry and has nothing
  // before it.
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(u16(8), 0u);   // compression method: stored
  EXPECT_EQ(u16(26), 8u);  // name length
  EXPECT_EQ(u16(28), 0u);  // extra field length
  // Name and data follow each other directly, which is possible only with an extra field of length
  // 0.
  EXPECT_EQ(bytes.substr(30, 8 + 39), "mimetypeapplication/vnd.oasis.opendocument.text");
}

TEST(DocxRenderer, DeclaresTheFontTable) {
  const auto entries =
      ReadPackage(Render(Format::kDocx, Script()
                                            .Section()
                                            .Fonts({{0, "Times"}, {1, "Courier"}, {2, "Times"}})
                                            .Text("x")
                                            .Para()
                                            .End()));
  const auto fonts = std::ranges::find(entries, "word/fontTable.xml", &PackageEntry::name);
  const auto styles = std::ranges::find(entries, "word/styles.xml", &PackageEntry::name);
  ASSERT_NE(fonts, entries.end());
  ASSERT_NE(styles, entries.end());
  const XmlPart table(fonts->data);
  EXPECT_EQ(table.Eval("count(//w:font)"), "2");  // one declaration per name
  EXPECT_EQ(table.Eval("//w:font[@w:name='Times']/w:family/@w:val"), "roman");
  EXPECT_EQ(table.Eval("//w:font[@w:name='Courier']/w:pitch/@w:val"), "fixed");
  // The text selects no font, so it is in the document's first one, and the defaults state that.
  EXPECT_EQ(XmlPart(styles->data).Eval("//w:docDefaults//w:rFonts/@w:ascii"), "Times");
}

// What a font is declared with, in DOCX's font table and ODT's font faces alike, when the text
// names the document's fonts.
struct FontDeclared {
  // The name as the document has it. With kStored the package uses it unchanged.
  std::string name;
  std::string family;  // w:family, style:font-family-generic
  std::string pitch;   // w:pitch, style:font-pitch
  // w:altName, checked for DOCX only; ODT lists its alternatives in fontFamily.
  std::string altName;
  std::string fontFamily;  // svg:font-family
};

// The order matters: element i is looked for as declaration i + 1, and the first is the font the
// text is in. A name that contains both kinds of quotation mark is expected without quotes around
// it, unlike all the others.
const FontDeclared kDeclared[] = {
    {"Letter Gothic", "modern", "fixed", "Courier New",
     "'Letter Gothic', 'Courier New', 'Liberation Mono'"},
    {"CG Times", "roman", "variable", "Times New Roman",
     "'CG Times', 'Times New Roman', 'Liberation Serif'"},
    {"Helv", "swiss", "variable", "Arial", "'Helv', 'Arial', 'Liberation Sans'"},
    // Nothing is known of it: a word processor's default face.
    {"Quillwort", "roman", "variable", "Times New Roman",
     "'Quillwort', 'Times New Roman', 'Liberation Serif'"},
    {"Odd's \"name\"", "roman", "variable", "Times New Roman",
     "Odd's \"name\", 'Times New Roman', 'Liberation Serif'"},
    {"Courier New", "modern", "fixed", "Liberation Mono", "'Courier New', 'Liberation Mono'"},
};

TEST_P(PackageRendering, WithStoredNamesDeclaresEachFontsFamilyPitchAndModernFaces) {
  Script script;
  script.Section();
  std::uint16_t number = 0;
  // One Fonts call per font, numbered from 0. The declarations have to add up over the calls, or
  // the package would lack the earlier fonts.
  for (const FontDeclared& d : kDeclared) script.Fonts({{number++, d.name}});
  RenderOptions options;
  options.fonts = FontNaming::kStored;
  const auto entries =
      ReadPackage(Render(GetParam().format, script.Text("x").Para().End(), options));
  const bool docx = GetParam().format == Format::kDocx;
  const XmlPart xml(docx ? PartOf(entries, "word/fontTable.xml") : OdtDocument(entries));
  ASSERT_TRUE(xml.ok());
  for (std::size_t i = 0; i < std::size(kDeclared); ++i) {
    const FontDeclared& d = kDeclared[i];
    // XPath counts from 1 and the table from 0, hence i + 1.
    const std::string entry =
        (docx ? "(//w:font)[" : "(//style:font-face)[") + std::to_string(i + 1) + "]";
    if (docx) {
      EXPECT_EQ(xml.Eval(entry + "/@w:name"), d.name);
      EXPECT_EQ(xml.Eval(entry + "/w:family/@w:val"), d.family) << d.name;
      EXPECT_EQ(xml.Eval(entry + "/w:pitch/@w:val"), d.pitch) << d.name;
      EXPECT_EQ(xml.Eval(entry + "/w:altName/@w:val"), d.altName) << d.name;
    } else {
      EXPECT_EQ(xml.Eval(entry + "/@style:name"), d.name);
      EXPECT_EQ(xml.Eval(entry + "/@style:font-family-generic"), d.family) << d.name;
      EXPECT_EQ(xml.Eval(entry + "/@style:font-pitch"), d.pitch) << d.name;
      EXPECT_EQ(xml.Eval(entry + "/@svg:font-family"), d.fontFamily) << d.name;
    }
  }
  if (docx) {  // the text is in the document's font
    EXPECT_EQ(XmlPart(ResolvedDocxDocument(entries)).Eval("//w:rPr/w:rFonts/@w:ascii"),
              "Letter Gothic");
  }
}

// With modern names, the face of its class that the text names for each font, and what the
// package keeps of the document's name. One paragraph per font, its name for text.
struct FontNamed {
  // Given to the font table and also used as the text set in that font.
  std::string name;
  std::string face;    // the face the text names
  std::string family;  // w:family, style:font-family-generic
  std::string pitch;   // w:pitch, style:font-pitch
};

// Seven fonts that share four faces. The first is the document's default font, so the default
// style and the document defaults are checked against it.
const FontNamed kNamed[] = {
    {"Letter Gothic", "Courier New", "modern", "fixed"},
    {"CG Times", "Times New Roman", "roman", "variable"},
    {"Helv & Co", "Arial", "swiss", "variable"},
    {"Quillwort", "Times New Roman", "roman", "variable"},  // nothing is known of it
    // Faces of today keep their names.
    {"Courier New", "Courier New", "modern", "fixed"},
    {"Times", "Times", "roman", "variable"},
    // Shares its stand-in with Letter Gothic.
    {"Line Printer", "Courier New", "modern", "fixed"},
};

Script NamedFontsDocument() {
  Script script;
  script.Section();
  std::uint16_t number = 0;
  for (const FontNamed& f : kNamed) script.Fonts({{number++, f.name}});
  // Starts again so that the second loop selects the numbers the first one declared.
  number = 0;
  // Paragraph i + 1 holds the name of kNamed[i] in that font, so a test can tell from the text
  // alone which font a run or a span should have.
  for (const FontNamed& f : kNamed) script.Font(number++).Text(f.name).Para();
  return std::move(script.End());
}

TEST(DocxRenderer, NamesAModernFaceOfEachFontsClassAndKeepsTheDocumentsNamesBesideIt) {
  const auto entries = ReadPackage(Render(Format::kDocx, NamedFontsDocument()));
  const XmlPart body(ResolvedDocxDocument(entries));
  for (std::size_t i = 0; i < std::size(kNamed); ++i) {
    const std::string p = "(//w:p)[" + std::to_string(i + 1) + "]";
    // The text comes first: it shows that the paragraph belongs to this font before the face is
    // checked.
    EXPECT_EQ(body.Eval(p), kNamed[i].name);
    EXPECT_EQ(body.Eval(p + "//w:rPr/w:rFonts/@w:ascii"), kNamed[i].face) << kNamed[i].name;
  }
  // One entry for each face the text names; a stand-in's alternative names are the document's
  // fonts it stands in for, a kept face's the modern face that stands in for it.
  const XmlPart table(PartOf(entries, "word/fontTable.xml"));
  // Seven fonts, but the text names only Courier New, Times New Roman, Arial and Times.
  EXPECT_EQ(table.Eval("count(//w:font)"), "4");
  const std::pair<std::string, std::string> altNames[] = {
      {"Courier New", "Letter Gothic, Line Printer"},
      {"Times New Roman", "CG Times, Quillwort"},
      {"Arial", "Helv & Co"},
      {"Times", "Times New Roman"},
  };
  for (const auto& [face, altName] : altNames)
    EXPECT_EQ(table.Eval("//w:font[@w:name='" + face + "']/w:altName/@w:val"), altName) << face;
  // Names that share a face check the same entry more than once, each time against its own row, so
  // the rows have to agree on family and pitch.
  for (const FontNamed& f : kNamed) {
    const std::string entry = "//w:font[@w:name='" + f.face + "']";
    EXPECT_EQ(table.Eval(entry + "/w:family/@w:val"), f.family) << f.name;
    EXPECT_EQ(table.Eval(entry + "/w:pitch/@w:val"), f.pitch) << f.name;
  }
  // The face that stands in for Letter Gothic, the first font.
  EXPECT_EQ(XmlPart(PartOf(entries, "word/styles.xml")).Eval("//w:docDefaults//w:rFonts/@w:ascii"),
            "Courier New");
}

// Here the document's names stay in use as names of font faces, and only the family list behind
// each begins with the modern face. Nothing is merged, so there are as many faces as fonts.
TEST(OdtRenderer, KeepsAFaceForEachDocumentFontThatNamesAModernFaceOfItsClass) {
  const auto entries = ReadPackage(Render(Format::kOdt, NamedFontsDocument()));
  // The faces are declared with the styles that name them, which follow the body.
  for (const char* part : {"styles.xml"}) {
    const XmlPart faces(PartOf(entries, part));
    EXPECT_EQ(faces.Eval("count(//style:font-face)"), std::to_string(std::size(kNamed))) << part;
    for (const FontNamed& f : kNamed) {
      const std::string face = "//style:font-face[@style:name='" + f.name + "']";
      const std::string family = faces.Eval(face + "/@svg:font-family");
      // Only the head of the list is compared. The 3 counts the two quotes and the comma: for
      // Arial the first 8 characters have to be 'Arial', with its comma.
      EXPECT_EQ(family.substr(0, f.face.size() + 3), "'" + f.face + "',") << f.name;
      EXPECT_EQ(faces.Eval(face + "/@style:font-family-generic"), f.family) << f.name;
      EXPECT_EQ(faces.Eval(face + "/@style:font-pitch"), f.pitch) << f.name;
    }
  }
  // The styles name the document's fonts.
  const XmlPart content(OdtDocument(entries));
  // Each text is its font's own name, so the span's style and its text must agree. Text in the
  // first font is the default and would have no span to look for.
  EXPECT_EQ(content.Eval(OdtSpan("@style:font-name='CG Times'")), "CG Times");
  EXPECT_EQ(content.Eval(OdtSpan("@style:font-name='Line Printer'")), "Line Printer");
  // The default style uses the document's name, where DOCX has Courier New.
  EXPECT_EQ(XmlPart(PartOf(entries, "styles.xml"))
                .Eval("//style:default-style/style:text-properties/@style:font-name"),
            "Letter Gothic");
}

// A document without a font table is in one fixed-pitch face, declared alike in every format.
TEST(Renderers, ADocumentWithoutAFontTableIsInOneFixedPitchFaceEverywhere) {
  // One script for all four formats, so that any difference in the declared face comes from the
  // renderer.
  const Script script = OneParagraph("x");
  const auto docx = ReadPackage(Render(Format::kDocx, script));
  const XmlPart table(PartOf(docx, "word/fontTable.xml"));
  EXPECT_EQ(table.Eval("count(//w:font)"), "1");
  EXPECT_EQ(table.Eval("//w:font[@w:name='Courier New']/w:family/@w:val"), "modern");
  EXPECT_EQ(table.Eval("//w:font[@w:name='Courier New']/w:pitch/@w:val"), "fixed");
  EXPECT_EQ(table.Eval("//w:font[@w:name='Courier New']/w:altName/@w:val"), "Liberation Mono");
  EXPECT_EQ(XmlPart(PartOf(docx, "word/styles.xml")).Eval("//w:docDefaults//w:rFonts/@w:ascii"),
            "Courier New");

  // ODT states the same two faces in one family list that DOCX divides between the font's name and
  // its alternative name.
  const auto odt = ReadPackage(Render(Format::kOdt, script));
  const XmlPart faces(OdtDocument(odt));
  EXPECT_EQ(faces.Eval("count(//style:font-face)"), "1");
  const std::string face = "//style:font-face[@style:name='Courier New']";
  EXPECT_EQ(faces.Eval(face + "/@svg:font-family"), "'Courier New', 'Liberation Mono'");
  EXPECT_EQ(faces.Eval(face + "/@style:font-family-generic"), "modern");
  EXPECT_EQ(faces.Eval(face + "/@style:font-pitch"), "fixed");
  EXPECT_EQ(XmlPart(PartOf(odt, "styles.xml"))
                .Eval("//style:default-style/style:text-properties/@style:font-name"),
            "Courier New");

  // RTF and HTML are plain text, so the declaration is looked for literally. Font 0 is the default
  // in RTF, and \fprq1 states the fixed pitch.
  EXPECT_NE(
      Render(Format::kRtf, script)
          .find("\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1 Courier New{\\*\\falt Liberation Mono};}}"),
      std::string::npos);
  EXPECT_NE(Render(Format::kHtml, script)
                .find("body { font-family: 'Courier New', 'Liberation Mono', monospace; }"),
            std::string::npos);
}

// Every ASCII byte XML can hold: all but the control characters other than tab, line feed and
// CR, which libxml2's writer wrote as they are, making the part unreadable.
std::string EveryAsciiByte() {
  std::string bytes;
  // Starts at 1, as a NUL would end the C strings handed to libxml2. The result has 99 bytes: 0x20
  // to 0x7F and the three permitted control characters.
  for (int c = 1; c < 0x80; ++c)
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') bytes += static_cast<char>(c);
  return bytes;
}

// Character data comes out as libxml2's own writer escapes it, for every ASCII byte XML can hold
// and for text longer than what the writer gathers before it hands it on.
TEST(XmlWriter, EscapesTextAsLibxml2Does) {
  std::string text = EveryAsciiByte();
  // Adds characters of two and three bytes, and the sequence ]]> that may not stand unescaped in
  // character data.
  text += "\u00E9\u20AC]]>";
  // Whole copies of the 107 bytes are added until there are at least 131072, which takes 1225
  // copies and gives 131075 bytes.
  std::string longText;
  while (longText.size() < (1 << 17)) longText += text;
  for (const std::string& piece : {text, longText}) {
    XmlWriter ours;
    ours.Start("t");
    ours.Text(piece);
    ours.End();
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr theirs = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartElement(theirs, reinterpret_cast<const xmlChar*>("t"));
    xmlTextWriterWriteString(theirs, reinterpret_cast<const xmlChar*>(piece.c_str()));
    xmlTextWriterEndElement(theirs);
    xmlFreeTextWriter(theirs);  // flushes into the buffer
    // Copied after the writer has been freed, which is when the buffer is complete, and before the
    // buffer itself goes.
    const std::string expected(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                               static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    // Names the length to tell the short text from the long one.
    EXPECT_EQ(ours.TakeText(), expected) << piece.size() << " bytes";
  }
}

// The calls of one part, given to this writer and to libxml2's, which wrote the packages before,
// so that a package is the same bytes with either.
struct XmlCall {
  // The kind decides which of the other fields count; the comment beside each field lists the
  // kinds that use it.
  enum Kind { kDeclare, kStart, kAttribute, kNumber, kText, kRaw, kEnd, kEndDocument };
  Kind kind;
  std::string name;   // kStart, kAttribute, kNumber
  std::string value;  // kAttribute, kText, kRaw
  // Read for kNumber only.
  std::int64_t number = 0;
};

// This function and those after it build one call each and leave the fields their kind does not
// use empty or 0, so a script reads like the calls it stands for.
XmlCall Declare() { return {XmlCall::kDeclare, "", "", 0}; }
XmlCall Start(std::string name) { return {XmlCall::kStart, std::move(name), "", 0}; }
// Shares its name with the type behind Attribute::kBold. The two get along because a name in front
// of :: is looked up among types and namespaces only.
XmlCall Attribute(std::string name, std::string value) {
  return {XmlCall::kAttribute, std::move(name), std::move(value), 0};
}
XmlCall Number(std::string name, std::int64_t number) {
  return {XmlCall::kNumber, std::move(name), "", number};
}
XmlCall Text(std::string text) { return {XmlCall::kText, "", std::move(text), 0}; }
XmlCall Raw(std::string markup) { return {XmlCall::kRaw, "", std::move(markup), 0}; }
XmlCall End() { return {XmlCall::kEnd, "", "", 0}; }
XmlCall EndDocument() { return {XmlCall::kEndDocument, "", "", 0}; }

struct XmlScript {
  // Printed for a failing parameter in place of its calls.
  const char* what;
  std::vector<XmlCall> calls;
  friend void PrintTo(const XmlScript& s, std::ostream* os) { *os << s.what; }
};

// The scripts are compared between two writers and not parsed, so they need not be whole
// documents: one has two elements at the top, another has no declaration. The declaration matters,
// as text outside ASCII in an attribute is written as it is after one and as character references
// without one. In the first script w:document is left open for EndDocument to close.
const XmlScript kXmlScripts[] = {
    {"a declared document, each kind of content",
     {Declare(), Start("w:document"), Attribute("xmlns:w", "http://example.org/w"),
      Attribute("ascii", EveryAsciiByte()), Attribute("utf8", "Caf\u00E9 \u20AC \U0001F600"),
      Attribute("empty", ""), Start("empty"), End(), Start("text"),
      Text("a < b & c > d \"e\" \r\n"), End(), Start("raw"), Raw("<w:r><w:t/></w:r>"),
      Start("after-raw"), End(), End(), EndDocument()}},
    // Run and paragraph properties are made ahead by writers that write no declaration.
    {"undeclared: non-ASCII attributes as references",
     {Start("w:rPr"), Start("w:rFonts"),
      Attribute("w:ascii", "Caf\u00E9 \u20AC \U0001F600 & <Co>\t"), End(), Start("w:b"), End(),
      End()}},
    {"empty text and markup leave an element empty",
     {Start("a"), Text(""), Raw(""), End(), Start("b"), Text("x"), End()}},
    {"the end of the document closes what is open",
     {Declare(), Start("a"), Start("bb"), Text("t"), Start("ccc"), Number("n", 7), EndDocument()}},
    {"numbers",
     {Start("n"), Number("zero", 0), Number("negative", -1440), Number("least", INT64_MIN),
      Number("most", INT64_MAX), End()}},
};

// Replays the calls on XmlWriter, one to one. Its counterpart below does the same with libxml2,
// and a new kind of call has to be added to both switches.
std::string WrittenByUs(const std::vector<XmlCall>& calls) {
  XmlWriter xml;
  for (const XmlCall& call : calls) {
    switch (call.kind) {
      case XmlCall::kDeclare:
        xml.StartDocument();
        break;
      case XmlCall::kStart:
        xml.Start(call.name);
        break;
      case XmlCall::kAttribute:
        xml.Attribute(call.name, call.value);
        break;
      case XmlCall::kNumber:
        // Same method name as above: the type of call.number selects the overload for integers.
        xml.Attribute(call.name, call.number);
        break;
      case XmlCall::kText:
        xml.Text(call.value);
        break;
      case XmlCall::kRaw:
        xml.Raw(call.value);
        break;
      case XmlCall::kEnd:
        xml.End();
        break;
      case XmlCall::kEndDocument:
        xml.EndDocument();
        break;
    }
  }
  return xml.TakeText();
}

std::string WrittenByLibxml2(const std::vector<XmlCall>& calls) {
  // The pointer is good only while the string lives. For the temporary from std::to_string below,
  // that is until the end of the call it is passed to, which is long enough.
  const auto x = [](const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); };
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
  for (const XmlCall& call : calls) {
    switch (call.kind) {
      case XmlCall::kDeclare:
        // Version, encoding and standalone have to match the declaration that XmlWriter's
        // StartDocument writes, or every declared script would differ in its first line.
        xmlTextWriterStartDocument(writer, "1.0", "UTF-8", "yes");
        break;
      case XmlCall::kStart:
        xmlTextWriterStartElement(writer, x(call.name));
        break;
      case XmlCall::kAttribute:
        xmlTextWriterWriteAttribute(writer, x(call.name), x(call.value));
        break;
      case XmlCall::kNumber:
        xmlTextWriterWriteAttribute(writer, x(call.name), x(std::to_string(call.number)));
        break;
      case XmlCall::kText:
        // Empty text is held back, here and for raw markup, so that libxml2 leaves the start tag
        // open and can still end the element as an empty one.
        if (!call.value.empty()) xmlTextWriterWriteString(writer, x(call.value));
        break;
      case XmlCall::kRaw:
        if (!call.value.empty())
          xmlTextWriterWriteRawLen(writer, x(call.value), static_cast<int>(call.value.size()));
        break;
      case XmlCall::kEnd:
        xmlTextWriterEndElement(writer);
        break;
      case XmlCall::kEndDocument:
        xmlTextWriterEndDocument(writer);
        break;
    }
  }
  xmlFreeTextWriter(writer);  // flushes into the buffer
  // Complete only since the writer was freed above; the copy must also be made before
  // xmlBufferFree.
  std::string written(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                      static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return written;
}

class XmlWriterScript : public ::testing::TestWithParam<XmlScript> {};

TEST_P(XmlWriterScript, WritesWhatLibxml2Wrote) {
  // A byte-for-byte comparison, so quoting, escaping and the form of empty elements all count.
  EXPECT_EQ(WrittenByUs(GetParam().calls), WrittenByLibxml2(GetParam().calls));
}

INSTANTIATE_TEST_SUITE_P(Calls, XmlWriterScript, ::testing::ValuesIn(kXmlScripts));

// A writer into a sink hands on what it gathers a buffer at a time, and a piece of markup longer
// than its buffer whole: the bytes and their order are those of the writer into memory.
TEST(XmlWriter, IntoASinkWritesWhatItWritesIntoMemory) {
  // Joins what it receives and counts the calls, so the test can check both the bytes and that
  // they came in pieces.
  struct Collected final : ByteSink {
    void Write(std::string_view bytes) override {
      text.append(bytes);
      ++writes;
    }
    std::string text;
    int writes = 0;
  };
  // 131072 bytes of markup, meant to be longer than the writer's buffer.
  const std::string longMarkup(1 << 17, 'm');
  // One function for both writers, so they are given exactly the same calls.
  const auto write = [&longMarkup](XmlWriter& xml) {
    xml.StartDocument();
    xml.Start("body");
    for (int i = 0; i < 20000; ++i) {
      xml.Start("p");
      // The braces make the argument an std::int64_t, the type of the integer overload, without a
      // conversion from int.
      xml.Attribute("n", std::int64_t{i});
      xml.Text("text & more");
      xml.End();
      // Halfway through, so text gathered earlier may still be waiting. It must reach the sink
      // before the markup does, or the order of the bytes changes.
      if (i == 10000) xml.Raw(longMarkup);
    }
    xml.EndDocument();
  };
  Collected sink;
  XmlWriter intoSink(sink);
  write(intoSink);
  // Hands on what is still gathered. Without it the sink's text could lack its end.
  intoSink.Flush();
  XmlWriter intoMemory;
  write(intoMemory);
  EXPECT_EQ(sink.text, intoMemory.TakeText());
  // Equal text alone would also come from a writer that kept everything to the end; more than two
  // writes show that it was handed on along the way.
  EXPECT_GT(sink.writes, 2);
}

// The control characters XML cannot hold, even as references, are each U+FFFD, in character data
// and in attributes, and in a package's part that the document's file name titles, which a
// reader would otherwise refuse whole.
TEST(XmlWriter, WritesControlCharactersAsLostCharacters) {
  // Built with a count because the literal "\0" would give an empty string. With the loop below it
  // holds 29 characters: NUL and the 28 others that are not tab, line feed or CR.
  std::string controls(1, '\0');
  for (char c = 1; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\r') controls += c;
  std::string lost;
  // One replacement character for each control, so the number of characters is kept.
  for (std::size_t i = 0; i < controls.size(); ++i) lost += "\uFFFD";
  // Long enough that the text is looked at a block at a time, with one control in the middle.
  const std::string longText = std::string(20, 'x') + '\x1B' + std::string(20, 'y');
  const std::string longLost = std::string(20, 'x') + "\uFFFD" + std::string(20, 'y');
  struct Case {
    const char* what;
    std::vector<XmlCall> calls;
    std::string expected;
  };
  // The expected form depends on the declaration: after one the attribute holds U+FFFD itself,
  // without one the reference &#xFFFD;. The literal "a\x01" is kept apart from "b" because b is a
  // hexadecimal digit and would be read as part of the escape.
  const Case cases[] = {
      {"text", {Start("t"), Text("a" + controls + "\t\nb"), End()}, "<t>a" + lost + "\t\nb</t>"},
      {"long text", {Start("t"), Text(longText), End()}, "<t>" + longLost + "</t>"},
      {"declared attribute",
       {Declare(), Start("a"), Attribute("v", "a" + controls + "b"), End()},
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a v=\"a" + lost + "b\"/>"},
      {"undeclared attribute",
       {Start("a"),
        Attribute("v",
                  "a\x01"
                  "b"),
        End()},
       "<a v=\"a&#xFFFD;b\"/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrittenByUs(c.calls), c.expected) << c.what;

  for (const Format format : {Format::kDocx, Format::kOdt}) {
    RenderOptions options;
    // No split is needed in this literal, as n is not a hexadecimal digit and ends the escape.
    options.title = "ctl\x01name";
    options.metadata.generator = "jwfilter test";
    const auto entries = ReadPackage(Render(format, OneParagraph("x"), options));
    const XmlPart meta(PartOf(entries, format == Format::kDocx ? "docProps/core.xml" : "meta.xml"));
    // A raw control character would make the part unparseable, so this is the check that a reader
    // accepts it; the next one is about what the title became.
    ASSERT_TRUE(meta.ok()) << FormatName(format);
    // Matched by local name, because Eval binds no prefix for the namespace of the title element.
    EXPECT_EQ(meta.Eval("string(//*[local-name()='title'])"), "ctl\uFFFDname")
        << FormatName(format);
  }
}

// A call out of turn is the renderer's fault: it fails, rather than writing XML that is not.
TEST(XmlWriter, RefusesCallsOutOfTurn) {
  // Nothing has been started, so there is no element to end.
  XmlWriter nothingOpen;
  EXPECT_THROW(nothingOpen.End(), host::Error);
  XmlWriter afterContent;
  afterContent.Start("a");
  // The text closes the start tag, after which there is no place left for an attribute.
  afterContent.Text("x");
  EXPECT_THROW(afterContent.Attribute("late", "1"), host::Error);
}

}  // namespace
}  // namespace jw::convert::testing

namespace jw::convert::testing {
namespace {

// The page, the default tab interval, the metadata and text fields, where each format keeps them.
struct PageCheck {
  // The entry's name in the package. Each check is made on that part alone, not on the resolved or
  // joined body.
  const char* part;
  const char* xpath;
  const char* expected;
};

// A format and its checks for a document rendered with a page, a title, a generator and text
// fields.
struct DescribedPackage {
  Format format;
  std::vector<PageCheck> checks;
  // Shows the format's name in GoogleTest's messages, as for Packaged.
  friend void PrintTo(const DescribedPackage& p, std::ostream* os) { *os << FormatName(p.format); }
};

// DOCX keeps the page's numbers as they are given, while ODT states them in points: 11906 / 20 =
// 595.3pt, 16838 / 20 = 841.9pt, and the tab interval 360 / 20 = 18pt. Besides the values, the
// table checks that the added parts are registered in the package's content types, relationships
// or manifest. Elements whose namespace Eval has no prefix for are matched by attribute or by
// local name.
const DescribedPackage kDescribedPackages[] = {
    {Format::kDocx,
     {
         {"word/document.xml", "string(//w:body/*[last()]/w:pgSz/@w:w)", "11906"},
         {"word/document.xml", "string(//w:sectPr/w:pgSz/@w:h)", "16838"},
         {"word/document.xml", "string(//w:sectPr/w:pgMar/@w:left)", "1800"},
         {"word/document.xml", "string(//w:sectPr/w:pgMar/@w:right)", "2160"},
         {"word/document.xml", "string(//w:sectPr/w:pgMar/@w:top)", "1440"},
         {"word/document.xml", "count(//w:fldSimple)", "0"},
         {"word/document.xml", "string(//w:p)", "Date: [date], page [page]"},
         {"word/document.xml", "count(//w:r[w:rPr/w:i][contains(., '[date]')])", "1"},
         {"word/settings.xml", "string(//w:defaultTabStop/@w:val)", "360"},
         {"docProps/core.xml", "string(//*[local-name()='title'])", "Old letter"},
         {"docProps/app.xml", "string(//*[local-name()='Application'])", "jwfilter test"},
         {"[Content_Types].xml", "count(//*[@PartName='/docProps/core.xml'])", "1"},
         {"_rels/.rels", "count(//*[@Target='docProps/app.xml'])", "1"},
         {"word/_rels/document.xml.rels", "count(//*[@Target='settings.xml'])", "1"},
     }},
    {Format::kOdt,
     {
         {"styles.xml", "string(//style:page-layout-properties/@fo:page-width)", "595.3pt"},
         {"styles.xml", "string(//style:page-layout-properties/@fo:page-height)", "841.9pt"},
         {"styles.xml", "string(//style:page-layout-properties/@fo:margin-left)", "90pt"},
         {"styles.xml", "string(//style:page-layout-properties/@fo:margin-right)", "108pt"},
         {"styles.xml",
          "string(//style:master-page[@style:name='Standard']/@style:page-layout-name)", "pm1"},
         {"styles.xml",
          "string(//style:default-style/style:paragraph-properties/@style:tab-stop-distance)",
          "18pt"},
         {"content.xml", "count(//text:date | //text:page-number)", "0"},
         {"content.xml", "string(//text:p)", "Date: [date], page [page]"},
         {"meta.xml", "string(//*[local-name()='generator'])", "jwfilter test"},
         {"meta.xml", "string(//*[local-name()='title'])", "Old letter"},
         {"META-INF/manifest.xml", "count(//manifest:file-entry[@manifest:full-path='meta.xml'])",
          "1"},
     }},
};

// Apart from PackageRendering because its parameter carries checks instead of a list of entries.
class DescribedPackageRendering : public ::testing::TestWithParam<DescribedPackage> {};

INSTANTIATE_TEST_SUITE_P(Formats, DescribedPackageRendering,
                         ::testing::ValuesIn(kDescribedPackages), [](const auto& info) {
                           return std::string(FormatName(info.param.format));
                         });

Script FieldsDocument() {
  // The date field lies inside the italic text and the page number after it, so the checks can
  // tell whether a placeholder takes on the format in force where the field stands.
  return std::move(Script()
                       .Section()
                       .On(Attribute::kItalic)
                       .Text("Date: ")
                       .Do(Special::kDateField)
                       .Off(Attribute::kItalic)
                       .Text(", page ")
                       .Do(Special::kPageNumberField)
                       .Para()
                       .End());
}

TEST_P(DescribedPackageRendering, CarriesThePageTheMetadataAndTextFields) {
  RenderOptions options;
  // Width, height, left and right come first and the default tab interval last. Left and right
  // differ, so exchanging them would fail the checks.
  options.page = PageLayout{11906, 16838, 1800, 2160, 1440, 1440, 360};
  // Fields become the words [date] and [page], so the checks expect no field elements at all.
  options.fields = FieldStyle::kText;
  options.title = "Old letter";
  options.metadata.generator = "jwfilter test";
  const std::string bytes = Render(GetParam().format, FieldsDocument(), options);
  // This package holds more parts than those tested above, so its soundness is checked once more.
  const ToolResult unzip = RunTool("unzip -tq", bytes);
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  const auto entries = ReadPackage(bytes);
  for (const PageCheck& check : GetParam().checks) {
    const auto part = std::ranges::find(entries, check.part, &PackageEntry::name);
    // Ends the test with the part's name when it is missing, before `part` is dereferenced.
    ASSERT_NE(part, entries.end()) << check.part;
    const XmlPart xml(part->data);
    ASSERT_TRUE(xml.ok()) << check.part;
    EXPECT_EQ(xml.Eval(check.xpath), check.expected) << check.part << ": " << check.xpath;
  }
}

TEST(RtfFields, TextFieldsArePlaceholdersInTheRunsFormat) {
  RenderOptions options;
  options.fields = FieldStyle::kText;
  const std::string rtf = Render(Format::kRtf, FieldsDocument(), options);
  // No field may remain, in any form, once placeholders are asked for.
  EXPECT_EQ(rtf.find("\\field"), std::string::npos) << rtf;
  // The placeholder follows the italic text with no control word between them, so it is in the
  // same run and format.
  EXPECT_NE(rtf.find("\\i Date: [date]"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("[page]"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace jw::convert::testing
