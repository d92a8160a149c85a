/*
 * Streams a WordprocessingML package as events arrive. The constructor writes the content types
 * and package relationships and opens the body's entry; paragraphs, runs and fields then go
 * straight into it, and DoFinish closes it and adds the remaining parts. The styles come after the
 * body because paragraph formats are numbered while it is written. The page layout and the
 * metadata decide which optional parts exist, and the same tests have to hold in the constructor,
 * which announces them, and in DoFinish, which writes them.
 */
#include "convert/package/docx_renderer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/package/package_fonts.h"
#include "convert/package/xml_writer.h"
#include "convert/render/document_date.h"
#include "convert/render/field_text.h"
#include "convert/render/font_family.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

// Readers compare namespace names as plain strings and fetch nothing, so one changed character
// makes every element unknown to them.
constexpr const char* kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// WordprocessingML calls justified text `both`. Left, and any value outside the enumeration,
// reaches the return at the end; without a default case, compiler warnings can point out a new
// enumerator.
const char* JustificationValue(host::Alignment alignment) {
  switch (alignment) {
    case host::Alignment::kRight:
      return "right";
    case host::Alignment::kCentre:
      return "center";
    case host::Alignment::kJustified:
      return "both";
    case host::Alignment::kLeft:
      break;
  }
  return "left";
}

const char* TabValue(host::TabType type) {
  switch (type) {
    case host::TabType::kRight:
      return "right";
    case host::TabType::kCentre:
      return "center";
    case host::TabType::kDecimal:
      return "decimal";
    case host::TabType::kLeft:
      break;
  }
  return "left";
}

// Names the same face for ASCII, for the other Latin characters and for complex scripts, so a run
// does not change face from one character to the next among them.
void WriteFontNames(XmlWriter& xml, const std::string& name) {
  xml.Start("w:rFonts");
  xml.Attribute("w:ascii", name);
  xml.Attribute("w:hAnsi", name);
  xml.Attribute("w:cs", name);
  xml.End();
}

// The `xml` default covers plain XML only, so each part with a more specific type needs an
// override. This is written before those parts exist: `settings` and `metadata` must be true
// exactly when DoFinish adds them.
std::string ContentTypes(bool settings, bool metadata) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("Types");
  xml.Attribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
  xml.Start("Default");
  xml.Attribute("Extension", "rels");
  xml.Attribute("ContentType", "application/vnd.openxmlformats-package.relationships+xml");
  xml.End();
  xml.Start("Default");
  xml.Attribute("Extension", "xml");
  xml.Attribute("ContentType", "application/xml");
  xml.End();
  const std::pair<const char*, const char*> overrides[] = {
      {"/word/document.xml",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
      {"/word/styles.xml",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
      {"/word/fontTable.xml",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
  };
  const std::pair<const char*, const char*> settingsOverride[] = {
      {"/word/settings.xml",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"}};
  const std::pair<const char*, const char*> metadataOverrides[] = {
      {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
      {"/docProps/app.xml",
       "application/vnd.openxmlformats-officedocument.extended-properties+xml"}};
  // Taking a span lets arrays of different lengths share one loop.
  const auto add = [&xml](std::span<const std::pair<const char*, const char*>> parts) {
    for (const auto& [part, type] : parts) {
      xml.Start("Override");
      xml.Attribute("PartName", part);
      xml.Attribute("ContentType", type);
      xml.End();
    }
  };
  add(overrides);
  if (settings) add(settingsOverride);
  if (metadata) add(metadataOverrides);
  xml.EndDocument();
  return xml.TakeText();
}

// Holds pointers only, here to string literals. Ids have to be unique within one relationships
// part.
struct Relationship {
  const char* id;
  const char* type;
  const char* target;
};

// A relative target is resolved from the folder of the part that owns the relationships:
// `styles.xml` listed for word/document.xml means word/styles.xml, while the package's own list
// needs `word/document.xml`.
std::string Relationships(std::span<const Relationship> relationships) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("Relationships");
  xml.Attribute("xmlns", kPackageRelationships);
  for (const Relationship& r : relationships) {
    xml.Start("Relationship");
    xml.Attribute("Id", r.id);
    xml.Attribute("Type", r.type);
    xml.Attribute("Target", r.target);
    xml.End();
  }
  xml.EndDocument();
  return xml.TakeText();
}

// Declares the defaults that the body relies on by silence: WriteRunProperties leaves out a font
// or size equal to these, so both places must use the same default face and size.
std::string Styles(const PackageFonts& fonts, const DocxParagraphStyles& paragraphStyles) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("w:styles");
  xml.Attribute("xmlns:w", kWordNamespace);
  xml.Start("w:docDefaults");
  xml.Start("w:rPrDefault");
  xml.Start("w:rPr");
  WriteFontNames(xml, fonts.Default().textFace);
  xml.Start("w:sz");
  // w:sz counts half points, so the constant goes out unconverted.
  xml.Attribute("w:val", std::int64_t{PackageFonts::kDefaultHalfPoints});
  xml.End();
  xml.End();
  xml.End();
  xml.Start("w:pPrDefault");
  xml.Start("w:pPr");
  xml.Start("w:spacing");
  xml.Attribute("w:before", "0");
  xml.Attribute("w:after", "0");
  // Under the `auto` rule w:line counts 240ths of a line, so 240 is single spacing.
  xml.Attribute("w:line", "240");
  xml.Attribute("w:lineRule", "auto");
  xml.End();
  xml.End();
  xml.End();
  xml.End();  // w:docDefaults
  xml.Start("w:style");
  xml.Attribute("w:type", "paragraph");
  xml.Attribute("w:default", "1");
  xml.Attribute("w:styleId", "Normal");
  xml.Start("w:name");
  xml.Attribute("w:val", "Normal");
  xml.End();
  xml.End();
  // The base id must be the w:styleId declared just above, or the paragraph styles would inherit
  // from nothing.
  paragraphStyles.WriteStyles(xml, "Normal");
  xml.EndDocument();
  return xml.TakeText();
}

// The reading program's tab stops between the document's own: the document's default interval.
std::string Settings(const PageLayout& page) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("w:settings");
  xml.Attribute("xmlns:w", kWordNamespace);
  xml.Start("w:defaultTabStop");
  xml.Attribute("w:val", page.defaultTabInterval);
  xml.End();
  xml.EndDocument();
  return xml.TakeText();
}

// The title and when the document's file was last written; the document stores no author and
// no date of its own, so none is made up.
std::string CoreProperties(const std::string& title, const Metadata& metadata) {
  // Empty when no time is known; the dcterms element and the two namespaces it needs are then left
  // out.
  const std::string modified = metadata.modified ? UtcTimestamp(*metadata.modified) : "";
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("cp:coreProperties");
  xml.Attribute("xmlns:cp",
                "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
  xml.Attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  // Tested here as well as below because an element's attributes have to be written before its
  // first child.
  if (!modified.empty()) {
    xml.Attribute("xmlns:dcterms", "http://purl.org/dc/terms/");
    xml.Attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  }
  if (!title.empty()) {
    xml.Start("dc:title");
    xml.Text(title);
    xml.End();
  }
  if (!modified.empty()) {
    xml.Start("dcterms:modified");
    xml.Attribute("xsi:type", "dcterms:W3CDTF");
    xml.Text(modified);
    xml.End();
  }
  xml.EndDocument();
  return xml.TakeText();
}

std::string AppProperties(const std::string& generator) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("Properties");
  xml.Attribute("xmlns",
                "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
  if (!generator.empty()) {
    xml.Start("Application");
    xml.Text(generator);
    xml.End();
  }
  xml.EndDocument();
  return xml.TakeText();
}

// One entry for each face the text names. A stand-in's w:altName keeps the names of the
// document's fonts it stands in for; another face's names the face that stands in for it.
std::string FontTable(const PackageFonts& fonts) {
  struct Entry {
    const PackageFonts::Face* first;  // of the document's fonts that name the face
    std::vector<std::string_view> storedNames;
  };
  std::vector<Entry> entries;
  // The entries keep pointers into this vector, so it has to outlive them and stay unchanged.
  const std::vector<PackageFonts::Face> faces = fonts.Faces();
  for (const PackageFonts::Face& face : faces) {
    // Several of the document's fonts can share one face. They get a single entry, declared as the
    // first of them is.
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& e) { return e.first->textFace == face.textFace; });
    if (entry == entries.end()) entry = entries.insert(entries.end(), Entry{&face, {}});
    if (face.name != face.textFace) entry->storedNames.push_back(face.name);
  }

  XmlWriter xml;
  xml.StartDocument();
  xml.Start("w:fonts");
  xml.Attribute("xmlns:w", kWordNamespace);
  for (const Entry& entry : entries) {
    const FontDeclaration& declared = entry.first->declaration;
    xml.Start("w:font");
    xml.Attribute("w:name", entry.first->textFace);
    // If fonts A and B are both shown in face C, C's entry gets the alternative name `A, B`. A
    // font shown under its own name adds nothing, and with no names the join is empty.
    std::string altName = fmt::format("{}", fmt::join(entry.storedNames, ", "));
    if (altName.empty() && !declared.substitutes.empty()) altName = declared.substitutes.front();
    if (!altName.empty()) {
      xml.Start("w:altName");
      xml.Attribute("w:val", altName);
      xml.End();
    }
    xml.Start("w:family");
    xml.Attribute("w:val", OfficeFamilyClass(declared.family));
    xml.End();
    xml.Start("w:pitch");
    xml.Attribute("w:val", declared.fixedPitch ? "fixed" : "variable");
    xml.End();
    xml.End();
  }
  xml.EndDocument();
  return xml.TakeText();
}

}  // namespace

DocxRenderer::DocxRenderer(std::ostream& out, const RenderOptions& options)
    : PackageRenderer(out, options),
      page_(options.page),
      fields_(options),
      title_(options.title),
      metadata_(options.metadata) {
  ZipStream& package = package_.zip();
  // One condition governs the content types, the relationships and, in DoFinish, the docProps
  // parts; if they disagreed, the package would refer to parts it does not hold.
  const bool metadata = !metadata_.empty();
  package.Add("[Content_Types].xml", ContentTypes(page_.has_value(), metadata));
  // The main document has to stay first: without metadata only the first element of this array is
  // written.
  const Relationship packageRelationships[] = {
      {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
       "word/document.xml"},
      {"rId2",
       "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
       "docProps/core.xml"},
      {"rId3",
       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
       "docProps/app.xml"}};
  package.Add("_rels/.rels",
              Relationships(std::span(packageRelationships).first(metadata ? 3 : 1)));
  // The entry stays open until EndBody in DoFinish, and body() writes into it meanwhile. Other
  // parts are added before this call or after that one, not in between.
  package_.BeginBody("word/document.xml");
  body().StartDocument();
  body().Start("w:document");
  body().Attribute("xmlns:w", kWordNamespace);
  body().Attribute("xmlns:r", kRelationshipNamespace);
  body().Start("w:body");
}

void DocxRenderer::StartParagraph() {
  // Tells DoFinish that the body is not empty.
  anyParagraph_ = true;
  const ParagraphFormat& format = paragraph_.format();
  body().Start("w:p");
  body().Raw(paragraphProperties_.Get(format, [this, &format] {
    // A separate writer is used because the finished text is itself the key by which
    // paragraphStyles_ recognises a format. The body receives only what that returns: a style
    // reference or, past the limit, the properties themselves.
    XmlWriter xml;
    WriteParagraphProperties(xml, format);
    return paragraphStyles_.ParagraphProperties(xml.TakeText());
  }));
}

// The schema fixes the order of the children: tabs, spacing, indents, justification. Measures are
// written unconverted, and WordprocessingML reads them as twentieths of a point. Equal formats
// must give equal text, or they would be numbered as different styles.
void DocxRenderer::WriteParagraphProperties(XmlWriter& xml, const ParagraphFormat& format) {
  xml.Start("w:pPr");
  if (!format.tabs.empty()) {
    xml.Start("w:tabs");
    for (const host::TabStop& stop : format.tabs) {
      xml.Start("w:tab");
      xml.Attribute("w:val", TabValue(stop.type));
      // A leader other than a dot or an underscore is not written, and the tab then shows as a
      // blank gap.
      if (stop.leader == '.') xml.Attribute("w:leader", "dot");
      if (stop.leader == '_') xml.Attribute("w:leader", "underscore");
      xml.Attribute("w:pos", stop.position);
      xml.End();
    }
    xml.End();
  }
  if (format.before != 0 || format.after != 0 || format.lineHeight > 0) {
    xml.Start("w:spacing");
    xml.Attribute("w:before", format.before);
    xml.Attribute("w:after", format.after);
    if (format.lineHeight > 0) {
      // "At least": a larger font still gets room.
      xml.Attribute("w:line", format.lineHeight);
      xml.Attribute("w:lineRule", "atLeast");
    }
    xml.End();
  }
  // Word wants the first line's offset from the left indent, not its position. With left 720, a
  // firstLine of 1080 gives 360 and is written as w:firstLine; a firstLine of 360 gives -360 and
  // becomes w:hanging 360, which takes a positive distance. When the two are equal neither
  // attribute is written.
  const std::int64_t firstLine = std::int64_t{format.firstLine} - format.left;  // relative
  if (format.left != 0 || format.right != 0 || firstLine != 0) {
    xml.Start("w:ind");
    xml.Attribute("w:left", format.left);
    xml.Attribute("w:right", format.right);
    if (firstLine > 0) xml.Attribute("w:firstLine", firstLine);
    if (firstLine < 0) xml.Attribute("w:hanging", -firstLine);
    xml.End();
  }
  // Written for left alignment too, so w:pPr always has at least this child.
  xml.Start("w:jc");
  xml.Attribute("w:val", JustificationValue(format.alignment));
  xml.End();
  xml.End();  // w:pPr
}

const std::string& DocxRenderer::RunStart(const CharFormat& format) {
  const PackageFonts::Font* font = format.font ? fonts_.Find(*format.font) : nullptr;
  // The font found is part of the key beside the format, so a font number that finds a different
  // font gets markup of its own.
  return runStarts_.Get({format, font}, [&] {
    XmlWriter xml;
    WriteRunProperties(xml, format);
    // The run is left open: whoever writes this adds the content and the closing tag. In the
    // default format it is a bare `<w:r>`.
    return "<w:r>" + xml.TakeText();
  });
}

void DocxRenderer::WriteRunProperties(XmlWriter& xml, const CharFormat& format) const {
  // The font and size the document's text starts in are the defaults styles.xml declares, and
  // a run in them says nothing of them. (Once the table names a font, the first name, which is
  // the default, stays.)
  const PackageFonts::Font* font = format.font ? fonts_.Find(*format.font) : nullptr;
  // Stays null for a format without a font and for a number the table does not know; such a run
  // takes the default face.
  const std::string* fontName = font != nullptr ? &font->textFace : nullptr;
  if (fontName != nullptr && *fontName == fonts_.Default().textFace) fontName = nullptr;
  std::optional<std::uint16_t> halfPoints;
  // A size of zero counts as no size, and the run inherits the default.
  if (format.halfPoints && *format.halfPoints > 0 &&
      *format.halfPoints != PackageFonts::kDefaultHalfPoints)
    halfPoints = format.halfPoints;
  // Without this test a run in the default format would carry an empty w:rPr.
  if (fontName == nullptr && !halfPoints && format.attributes.Empty()) return;
  // The schema orders these children as well, which is why the size stands between strike-through
  // and underline.
  xml.Start("w:rPr");
  if (fontName != nullptr) WriteFontNames(xml, *fontName);
  // An on/off property without a w:val means on.
  const auto flag = [&xml](const char* name) {
    xml.Start(name);
    xml.End();
  };
  if (format.attributes.Has(host::Attribute::kBold)) flag("w:b");
  if (format.attributes.Has(host::Attribute::kItalic)) flag("w:i");
  if (format.attributes.Has(host::Attribute::kStrikethrough)) flag("w:strike");
  if (halfPoints) {
    xml.Start("w:sz");
    xml.Attribute("w:val", *halfPoints);
    xml.End();
  }
  if (format.attributes.Has(host::Attribute::kUnderline)) {
    xml.Start("w:u");
    xml.Attribute("w:val", "single");
    xml.End();
  }
  // One vertical position at a time; superscript wins, as in the other formats.
  const char* vertical = format.attributes.Has(host::Attribute::kSuperscript) ? "superscript"
                         : format.attributes.Has(host::Attribute::kSubscript) ? "subscript"
                                                                              : nullptr;
  if (vertical != nullptr) {
    xml.Start("w:vertAlign");
    xml.Attribute("w:val", vertical);
    xml.End();
  }
  xml.End();  // w:rPr
}

void DocxRenderer::StartRun(const CharFormat& format) { body().Raw(RunStart(format)); }

void DocxRenderer::FlushText() {
  if (text_.empty()) return;
  // Without xml:space, readers may trim spaces at either end of the text, and words on both sides
  // of a format change would run together.
  body().Raw("<w:t xml:space=\"preserve\">");
  body().Text(text_);
  body().Raw("</w:t>");
  text_.clear();
}

void DocxRenderer::EndRun(bool /*paragraphEnds*/) {
  // Text still waiting belongs to this run, so it has to go out before the closing tag.
  FlushText();
  body().Raw("</w:r>");
}

void DocxRenderer::WriteField(host::Special field, const char* instruction) {
  // Decides between three forms: text typed into the run like any other, a locked field that
  // carries its result, or a simple field for the reading program to fill in.
  const FieldText::Kind kind = fields_.KindOf(field, FieldText::Syntax::kWord);
  if (kind == FieldText::Kind::kText) {
    OpenRun();
    for (const char32_t c : FromUtf8(fields_.Text(field))) AppendText(c);
    return;
  }
  // The field's runs are siblings of the text's, so the run in progress ends first. The paragraph
  // is opened explicitly because the field may be the first thing in it.
  CloseRun();
  OpenParagraph();
  XmlWriter& xml = body();
  if (kind == FieldText::Kind::kFixed) {
    // The space that ends the instruction separates it from the switch: ` DATE ` becomes ` DATE \@
    // "..." `, with the date picture between the quotes.
    WriteLockedField(fmt::format("{}\\@ \"{}\" ", instruction, WordDatePicture(fields_.picture())),
                     fields_.Text(field));
    return;
  }
  xml.Start("w:fldSimple");
  xml.Attribute("w:instr", instruction);
  // Written straight to the body rather than through OpenRun, so its closing tag is written by
  // hand in the next step and EndRun has no part in it.
  StartRun(wanted_);  // the field's own, inside it
  xml.Raw("<w:t/></w:r>");
  xml.End();  // w:fldSimple
}

// A field with a result, as its begin, instruction, separator, result and end, each a run in the
// run's format: readers that know no DATE field (pandoc) show a complex field's result, where
// they drop a simple one's.
void DocxRenderer::WriteLockedField(std::string_view instruction, std::string_view result) {
  XmlWriter& xml = body();
  // One reference serves all five runs; nothing before the last use asks for another run start.
  const std::string& start = RunStart(wanted_);
  xml.Raw(start);
  // The lock keeps the reading program from recalculating the field, so the date stays the one
  // given here.
  xml.Raw("<w:fldChar w:fldCharType=\"begin\" w:fldLock=\"1\"/></w:r>");
  xml.Raw(start);
  xml.Raw("<w:instrText xml:space=\"preserve\">");
  xml.Text(instruction);
  xml.Raw("</w:instrText></w:r>");
  xml.Raw(start);
  // What lies between this mark and the end mark is the result that readers show.
  xml.Raw("<w:fldChar w:fldCharType=\"separate\"/></w:r>");
  xml.Raw(start);
  xml.Raw("<w:t xml:space=\"preserve\">");
  xml.Text(result);
  xml.Raw("</w:t></w:r>");
  xml.Raw(start);
  xml.Raw("<w:fldChar w:fldCharType=\"end\"/></w:r>");
}

void DocxRenderer::WriteSpecial(host::Special special) {
  // Waiting text is flushed first so the element lands behind it: `a`, a tab and `b` give a w:t,
  // the w:tab and a second w:t, all in one run if the format stays the same.
  const auto element = [this](std::string_view markup) {
    OpenRun();
    FlushText();
    body().Raw(markup);
  };
  switch (special) {
    case host::Special::kTab:
      element("<w:tab/>");
      break;
    case host::Special::kPageBreak:
      element("<w:br w:type=\"page\"/>");
      // The break sits inside a run, so the paragraph goes on after it with its properties
      // unchanged.
      break;
    case host::Special::kLineBreak:
      element("<w:br/>");
      break;
    case host::Special::kNonBreakingSpace:
      OpenRun();
      text_.Append("\u00A0");  // the chunk size is checked at the next character
      break;
    case host::Special::kOptionalHyphen:
      element("<w:softHyphen/>");
      break;
    case host::Special::kNonBreakingHyphen:
      element("<w:noBreakHyphen/>");
      break;
    case host::Special::kDateField:
      WriteField(special, " DATE ");
      break;
    case host::Special::kPageNumberField:
      WriteField(special, " PAGE ");
      break;
  }
}

// The page the document was typed for; the body's last child, as WordprocessingML wants it.
void DocxRenderer::WriteSectionProperties(const PageLayout& page) {
  XmlWriter& xml = body();
  // The schema wants the page size before the margins.
  xml.Start("w:sectPr");
  xml.Start("w:pgSz");
  xml.Attribute("w:w", page.width);
  xml.Attribute("w:h", page.height);
  xml.End();
  xml.Start("w:pgMar");
  xml.Attribute("w:top", page.topMargin);
  xml.Attribute("w:right", page.rightMargin);
  xml.Attribute("w:bottom", page.bottomMargin);
  xml.Attribute("w:left", page.leftMargin);
  // The header and footer distances are fixed at 720 twentieths of a point, half an inch, whatever
  // the page's own margins are.
  xml.Attribute("w:header", "720");
  xml.Attribute("w:footer", "720");
  xml.Attribute("w:gutter", "0");
  xml.End();
  xml.End();
}

void DocxRenderer::DoFinish() {
  // Ends the text still in progress, so that what follows in the body does not land inside a
  // paragraph.
  CloseParagraph();
  if (!anyParagraph_) {  // a body needs a paragraph for some readers
    // Opening and closing one gives an empty paragraph in the current format. It happens before
    // the styles are written, so a style it brings in is still declared.
    OpenParagraph();
    CloseParagraph();
  }
  if (page_) WriteSectionProperties(*page_);
  // The document element has to be complete before its entry is closed, and the entry closed
  // before further parts are added.
  body().EndDocument();
  package_.EndBody();
  ZipStream& package = package_.zip();
  // Settings stand last so that taking only the first two leaves them out when there is no page
  // layout.
  const Relationship documentRelationships[] = {
      {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
       "styles.xml"},
      {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable",
       "fontTable.xml"},
      {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings",
       "settings.xml"}};
  package.Add("word/_rels/document.xml.rels",
              Relationships(std::span(documentRelationships).first(page_ ? 3 : 2)));
  package.Add("word/styles.xml", Styles(fonts_, paragraphStyles_));
  package.Add("word/fontTable.xml", FontTable(fonts_));
  if (page_) package.Add("word/settings.xml", Settings(*page_));
  // The title travels with the metadata: when the metadata is empty, no core properties are
  // written, even if a title was given.
  if (!metadata_.empty()) {
    package.Add("docProps/core.xml", CoreProperties(title_, metadata_));
    package.Add("docProps/app.xml", AppProperties(metadata_.generator));
  }
  package_.Finish();
}

}  // namespace jw::convert
