/*
 * Writes a document as a WordprocessingML package. Events from the host open paragraphs and runs
 * lazily and stream the body's XML into a temporary file, while characters gather in text_ until a
 * run closes, an element interrupts them or the chunk size is reached. Formatting is compared only
 * when there is something to write: wanted_ is the format asked for and written_ the one the open
 * run carries. DoFinish closes the body, adds the fixed parts and the font parts, zips them
 * through a second temporary file and copies that to the output.
 */
#include "convert/docx_renderer.h"

#include "convert/utf8.h"
#include "convert/zip_package.h"

namespace jw::convert {
namespace {

constexpr const char* kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Text is written out in pieces of about this size, so a paragraph without breaks stays small.
constexpr std::size_t kTextChunk = 4096;

// No default case: left is returned after the switch, so a value outside the enumeration still
// yields a valid attribute.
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

const char* FamilyValue(GenericFamily family) {
  switch (family) {
    case GenericFamily::kSerif:
      return "roman";
    case GenericFamily::kSansSerif:
      return "swiss";
    case GenericFamily::kMonospace:
      return "modern";
    case GenericFamily::kUnknown:
      break;
  }
  return "auto";
}

// The same name is given for the ASCII, high ANSI and complex script ranges, so a run does not
// change font with the kind of character it holds.
void WriteFontNames(XmlWriter& xml, const std::string& name) {
  xml.Start("w:rFonts");
  xml.Attribute("w:ascii", name);
  xml.Attribute("w:hAnsi", name);
  xml.Attribute("w:cs", name);
  xml.End();
}

// The relationship parts are covered by the "rels" default. Each other part that DoFinish adds
// needs its own override here, or it would be typed as plain XML.
std::string ContentTypes() {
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
  for (const auto& [part, type] : overrides) {
    xml.Start("Override");
    xml.Attribute("PartName", part);
    xml.Attribute("ContentType", type);
    xml.End();
  }
  // Closes the root element, which is still open here; the other part builders rely on this as
  // well.
  xml.EndDocument();
  return xml.TakeText();
}

// Holds borrowed pointers; the callers in DoFinish pass string literals.
struct Relationship {
  const char* id;
  const char* type;
  const char* target;
};

std::string Relationships(std::initializer_list<Relationship> relationships) {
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

// Sets what a run or paragraph gets when the body names nothing itself, such as the font of a run
// whose own font is not in the table.
std::string Styles(const PackageFonts& fonts) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("w:styles");
  xml.Attribute("xmlns:w", kWordNamespace);
  xml.Start("w:docDefaults");
  xml.Start("w:rPrDefault");
  xml.Start("w:rPr");
  WriteFontNames(xml, fonts.DefaultName());
  // Sizes are in half-points, so 24 is 12 points.
  xml.Start("w:sz");
  xml.Attribute("w:val", "24");
  xml.End();
  xml.End();
  xml.End();
  xml.Start("w:pPrDefault");
  xml.Start("w:pPr");
  xml.Start("w:spacing");
  xml.Attribute("w:before", "0");
  xml.Attribute("w:after", "0");
  // With the "auto" rule the value counts 240ths of a line, so 240 is single spacing.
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
  xml.EndDocument();
  return xml.TakeText();
}

std::string FontTable(const PackageFonts& fonts) {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("w:fonts");
  xml.Attribute("xmlns:w", kWordNamespace);
  for (const PackageFonts::Face& face : fonts.Faces()) {
    xml.Start("w:font");
    xml.Attribute("w:name", face.name);
    xml.Start("w:family");
    xml.Attribute("w:val", FamilyValue(face.family));
    xml.End();
    if (face.family == GenericFamily::kMonospace) {
      xml.Start("w:pitch");
      xml.Attribute("w:val", "fixed");
      xml.End();
    }
    xml.End();
  }
  xml.EndDocument();
  return xml.TakeText();
}

}  // namespace

// Leaves w:document and w:body open; paragraphs are written inside them until DoFinish ends the
// document. The body goes to a file, so its size does not weigh on memory.
DocxRenderer::DocxRenderer(std::ostream& out, const RenderOptions& options)
    : out_(out), codePage_(options.codePage), xml_(body_.file()) {
  xml_.StartDocument();
  xml_.Start("w:document");
  xml_.Attribute("xmlns:w", kWordNamespace);
  xml_.Attribute("xmlns:r", kRelationshipNamespace);
  xml_.Start("w:body");
}

void DocxRenderer::FontEntry(const host::FontInfo& font) { fonts_.Add(font, codePage_); }

// Does nothing when a paragraph is already open, so callers may call it before every write. The
// format is read at this moment, and a change that comes later shows in the next paragraph only.
// The children of w:pPr follow the order the schema prescribes: tabs, spacing, indents, alignment.
void DocxRenderer::OpenParagraph() {
  if (paragraphOpen_) return;
  paragraphOpen_ = true;
  anyParagraph_ = true;
  const ParagraphFormat& format = paragraph_.format();
  xml_.Start("w:p");
  xml_.Start("w:pPr");
  if (!format.tabs.empty()) {
    xml_.Start("w:tabs");
    for (const host::TabStop& stop : format.tabs) {
      xml_.Start("w:tab");
      xml_.Attribute("w:val", TabValue(stop.type));
      // Other leader characters are left out, and the tab then has none.
      if (stop.leader == '.') xml_.Attribute("w:leader", "dot");
      if (stop.leader == '_') xml_.Attribute("w:leader", "underscore");
      xml_.Attribute("w:pos", stop.position);
      xml_.End();
    }
    xml_.End();
  }
  if (format.before != 0 || format.after != 0 || format.lineHeight > 0) {
    xml_.Start("w:spacing");
    xml_.Attribute("w:before", format.before);
    xml_.Attribute("w:after", format.after);
    if (format.lineHeight > 0) {
      // "At least": a larger font still gets room.
      xml_.Attribute("w:line", format.lineHeight);
      xml_.Attribute("w:lineRule", "atLeast");
    }
    xml_.End();
  }
  // The format counts the first line from the same origin as the left indent, while w:ind wants
  // the difference. A left of 1440 with a first line of 720 gives -720, written as a hanging
  // indent of 720. The 64-bit type keeps the subtraction from overflowing.
  const std::int64_t firstLine = std::int64_t{format.firstLine} - format.left;  // relative
  if (format.left != 0 || format.right != 0 || firstLine != 0) {
    xml_.Start("w:ind");
    xml_.Attribute("w:left", format.left);
    xml_.Attribute("w:right", format.right);
    if (firstLine > 0) xml_.Attribute("w:firstLine", firstLine);
    if (firstLine < 0) xml_.Attribute("w:hanging", -firstLine);
    xml_.End();
  }
  xml_.Start("w:jc");
  xml_.Attribute("w:val", JustificationValue(format.alignment));
  xml_.End();
  xml_.End();  // w:pPr
}

void DocxRenderer::CloseParagraph() {
  if (!paragraphOpen_) return;
  // The run goes first, since it lies inside the paragraph and may still hold buffered text.
  CloseRun();
  xml_.End();  // w:p
  paragraphOpen_ = false;
}

// The schema fixes the order of these elements: font, bold, italic, strike, size, underline,
// vertical position. A new property must go in at its place, not at the end.
void DocxRenderer::WriteRunProperties(const CharFormat& format) {
  xml_.Start("w:rPr");
  if (format.font) {
    // A font number missing from the table writes no name, and the default from the styles
    // applies.
    if (const std::string* name = fonts_.Find(*format.font)) WriteFontNames(xml_, *name);
  }
  const auto flag = [this](const char* name) {
    xml_.Start(name);
    xml_.End();
  };
  if (format.attributes.Has(host::Attribute::kBold)) flag("w:b");
  if (format.attributes.Has(host::Attribute::kItalic)) flag("w:i");
  if (format.attributes.Has(host::Attribute::kStrikethrough)) flag("w:strike");
  if (format.halfPoints && *format.halfPoints > 0) {
    xml_.Start("w:sz");
    xml_.Attribute("w:val", *format.halfPoints);
    xml_.End();
  }
  if (format.attributes.Has(host::Attribute::kUnderline)) {
    xml_.Start("w:u");
    xml_.Attribute("w:val", "single");
    xml_.End();
  }
  // One vertical position at a time; superscript wins, as in the other formats.
  const char* vertical = format.attributes.Has(host::Attribute::kSuperscript) ? "superscript"
                         : format.attributes.Has(host::Attribute::kSubscript) ? "subscript"
                                                                              : nullptr;
  if (vertical != nullptr) {
    xml_.Start("w:vertAlign");
    xml_.Attribute("w:val", vertical);
    xml_.End();
  }
  xml_.End();  // w:rPr
}

// Makes sure the open run carries wanted_. Because the comparison waits until there is content,
// turning bold on and off with nothing between leaves no empty run.
void DocxRenderer::OpenRun() {
  OpenParagraph();
  if (runOpen_ && written_ == wanted_) return;
  // Flushes text_ into the old run first, so characters already buffered keep the format they
  // arrived with.
  CloseRun();
  xml_.Start("w:r");
  WriteRunProperties(wanted_);
  written_ = wanted_;
  runOpen_ = true;
}

void DocxRenderer::FlushText() {
  if (text_.empty()) return;
  xml_.Start("w:t");
  // Without this a reader may strip spaces at either end of the piece, and a chunk can begin or
  // end with one.
  xml_.Attribute("xml:space", "preserve");
  xml_.Text(text_);
  xml_.End();
  text_.clear();
}

void DocxRenderer::CloseRun() {
  if (!runOpen_) return;
  FlushText();
  xml_.End();  // w:r
  runOpen_ = false;
}

void DocxRenderer::Character(std::uint8_t byte) {
  // Counted before the control test, so the statistics include characters that are not written.
  CountCharacter();
  const char32_t c = ToUnicode(codePage_, byte);
  if (IsControl(c)) return;
  // Must come before the append: a format change flushes text_ into the previous run, and the new
  // character would go with it.
  OpenRun();
  AppendUtf8(text_, c);
  if (text_.size() >= kTextChunk) FlushText();
}

// A simple field stands beside runs in the paragraph, not inside one, so the open run is closed
// first. The field brings its own run with the wanted format and an empty result, which the
// reading program fills in. The next character starts a new run because runOpen_ is false.
void DocxRenderer::WriteField(const char* instruction) {
  CloseRun();
  OpenParagraph();
  xml_.Start("w:fldSimple");
  xml_.Attribute("w:instr", instruction);
  xml_.Start("w:r");
  WriteRunProperties(wanted_);
  xml_.Start("w:t");
  xml_.End();
  xml_.End();  // w:r
  xml_.End();  // w:fldSimple
}

void DocxRenderer::SpecialCharacter(host::Special special) {
  CountSpecial();
  const auto element = [this](const char* name, const char* type = nullptr) {
    OpenRun();
    // Writes the buffered characters before the element. Otherwise a tab after "ab" would land in
    // front of it.
    FlushText();
    xml_.Start(name);
    if (type != nullptr) xml_.Attribute("w:type", type);
    xml_.End();
  };
  switch (special) {
    case host::Special::kTab:
      element("w:tab");
      break;
    case host::Special::kPageBreak:
      element("w:br", "page");
      break;
    case host::Special::kLineBreak:
      element("w:br");
      break;
    case host::Special::kNonBreakingSpace:
      OpenRun();
      // An ordinary character in WordprocessingML, so it joins the buffered text instead of
      // interrupting it.
      AppendUtf8(text_, 0x00A0);
      break;
    case host::Special::kOptionalHyphen:
      element("w:softHyphen");
      break;
    case host::Special::kNonBreakingHyphen:
      element("w:noBreakHyphen");
      break;
    case host::Special::kDateField:
      WriteField(" DATE ");
      break;
    case host::Special::kPageNumberField:
      WriteField(" PAGE ");
      break;
  }
}

void DocxRenderer::EndParagraph() {
  // Opening first gives a paragraph without content its own empty w:p, so blank lines are kept.
  OpenParagraph();
  CloseParagraph();
}

void DocxRenderer::DoFinish() {
  // Ends a paragraph the document left open, with the text still buffered in it.
  CloseParagraph();
  if (!anyParagraph_) {  // a body needs a paragraph for some readers
    OpenParagraph();
    CloseParagraph();
  }
  // These three steps go in order: close the open elements, pass the XML on to the file, then
  // flush the file. AddFile is given the body by its path, so bytes still buffered here would be
  // lacking from the package.
  xml_.EndDocument();
  xml_.Flush();
  body_.Flush();

  TempFile packageFile;
  ZipPackage package(packageFile.path());
  package.Add("[Content_Types].xml", ContentTypes());
  package.Add("_rels/.rels",
              Relationships({{"rId1",
                              "http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/officeDocument",
                              "word/document.xml"}}));
  package.AddFile("word/document.xml", body_.path());
  package.Add("word/_rels/document.xml.rels",
              Relationships({{"rId1",
                              "http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/styles",
                              "styles.xml"},
                             {"rId2",
                              "http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/fontTable",
                              "fontTable.xml"}}));
  package.Add("word/styles.xml", Styles(fonts_));
  package.Add("word/fontTable.xml", FontTable(fonts_));
  package.Close();
  // The package was written through the path, not through this object, so the file is reopened
  // before it is copied out.
  packageFile.Reopen();
  packageFile.CopyTo(out_);
  out_.flush();
}

}  // namespace jw::convert
