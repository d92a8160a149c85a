#include "convert/package/odt_renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <span>

#include "convert/package/byte_block.h"
#include "convert/package/package_fonts.h"
#include "convert/render/field_text.h"
#include "convert/render/font_family.h"
#include "convert/render/format_registry.h"
#include "convert/render/units.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

constexpr std::pair<const char*, const char*> kNamespaces[] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
};

constexpr const char* kDataStyleNamespace = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";

void StartRoot(XmlWriter& xml, const char* name, bool dataStyles = false) {
  xml.StartDocument();
  xml.Start(name);
  for (const auto& [attribute, uri] : kNamespaces) xml.Attribute(attribute, uri);
  if (dataStyles) xml.Attribute("xmlns:number", kDataStyleNamespace);
  xml.Attribute("office:version", "1.2");
}

std::string Points(std::int64_t twips) {
  // Indents relative to others can leave the 32-bit range only for hostile values.
  return TwipsToPoints(static_cast<std::int32_t>(
             std::clamp<std::int64_t>(twips, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()))) +
         "pt";
}

const char* AlignValue(host::Alignment alignment) {
  switch (alignment) {
    case host::Alignment::kRight:
      return "end";
    case host::Alignment::kCentre:
      return "center";
    case host::Alignment::kJustified:
      return "justify";
    case host::Alignment::kLeft:
      break;
  }
  return "start";
}

const char* TabValue(host::TabType type) {
  switch (type) {
    case host::TabType::kRight:
      return "right";
    case host::TabType::kCentre:
      return "center";
    case host::TabType::kDecimal:
      return "char";
    case host::TabType::kLeft:
      break;
  }
  return "left";
}

// svg:font-family is a CSS font list: the font, then the faces that stand in for it where it is
// missing. Each name is quoted; there are no escapes inside quotes, so a name holding both quote
// characters goes as it is.
std::string FontFamilyValue(std::string_view name, std::span<const std::string_view> substitutes) {
  const auto quoted = [](std::string_view n) {
    if (n.find('\'') == std::string_view::npos) return fmt::format("'{}'", n);
    if (n.find('"') == std::string_view::npos) return fmt::format("\"{}\"", n);
    return std::string(n);
  };
  std::string list = quoted(name);
  for (const std::string_view substitute : substitutes) list += ", " + quoted(substitute);
  return list;
}

std::string ParagraphKey(const ParagraphFormat& f, bool pageBreakBefore) {
  std::string key =
      fmt::format("{}|{}|{}|{}|{}|{}|{}|{}", static_cast<int>(f.alignment), f.left, f.right,
                  f.firstLine, f.lineHeight, f.before, f.after, pageBreakBefore);
  for (const host::TabStop& t : f.tabs)
    key += fmt::format("|{},{},{},{}", static_cast<int>(t.type), t.alignChar, t.leader, t.position);
  return key;
}

std::string TextKey(const CharFormat& f) {
  std::string key;
  for (const host::Attribute a : kAttributeOrder) key += f.attributes.Has(a) ? '1' : '0';
  key += fmt::format("|{}|{}", f.font ? int{*f.font} : -1, f.halfPoints ? int{*f.halfPoints} : -1);
  return key;
}

// The package's parts and their types; the package's own type is the format's MIME type, which
// the registry holds.
std::string Manifest(bool metadata) {
  XmlWriter manifest;
  manifest.StartDocument();
  manifest.Start("manifest:manifest");
  manifest.Attribute("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
  manifest.Attribute("manifest:version", "1.2");
  const std::string_view mimeType = Describe(Format::kOdt).mimeType;
  const std::pair<const char*, std::string_view> entries[] = {{"/", mimeType},
                                                              {"content.xml", "text/xml"},
                                                              {"styles.xml", "text/xml"},
                                                              {"meta.xml", "text/xml"}};
  for (const auto& [path, type] : std::span(entries).first(metadata ? 4 : 3)) {
    manifest.Start("manifest:file-entry");
    manifest.Attribute("manifest:full-path", path);
    if (std::string_view(path) == "/") manifest.Attribute("manifest:version", "1.2");
    manifest.Attribute("manifest:media-type", type);
    manifest.End();
  }
  manifest.EndDocument();
  return manifest.TakeText();
}

// Where the text from `i` stops being written as it is: at two spaces in a row or a space that
// ends it (a single space between characters stays in it); the text's size when neither comes.
// Most text has no two spaces in a row, and is looked at a block at a time.
std::size_t LiteralEnd(std::string_view text, std::size_t i) {
  const std::size_t size = text.size();
  for (; i + kByteBlockSize < size; i += kByteBlockSize) {
    const char* block = text.data() + i;
    if (Any(Equal(LoadBlock(block), ' ') & Equal(LoadBlock(block + 1), ' '))) break;
  }
  for (; i < size; ++i)
    if (text[i] == ' ' && (i + 1 == size || text[i + 1] == ' ')) return i;
  return size;
}

}  // namespace

OdtRenderer::OdtRenderer(std::ostream& out, const RenderOptions& options)
    : PackageRenderer(out, options),
      page_(options.page),
      fields_(options),
      title_(options.title),
      metadata_(options.metadata),
      fixedDates_(fields_.KindOf(host::Special::kDateField, FieldText::Syntax::kOpenDocument) ==
                  FieldText::Kind::kFixed) {
  ZipStream& package = package_.zip();
  package.AddStored("mimetype", Describe(Format::kOdt).mimeType);
  package.Add("META-INF/manifest.xml", Manifest(!metadata_.empty()));
  package_.BeginBody("content.xml");
  XmlWriter& xml = body();
  StartRoot(xml, "office:document-content", fixedDates_);
  if (fixedDates_) {
    // The one automatic style, known before the body: the styles the body collects are
    // complete only at its end, and so are common styles in styles.xml, written after it.
    xml.Start("office:automatic-styles");
    WriteDateStyle(xml);
    xml.End();
  }
  xml.Start("office:body");
  xml.Start("office:text");
}

std::size_t OdtRenderer::ParagraphStyleNumber(const ParagraphStyle& style) {
  auto [it, added] = paragraphStyleNumbers_.try_emplace(
      ParagraphKey(style.format, style.pageBreakBefore), paragraphStyles_.size() + 1);
  if (added) paragraphStyles_.push_back(style);
  return it->second;
}

std::size_t OdtRenderer::TextStyleNumber(const CharFormat& format) {
  auto [it, added] = textStyleNumbers_.try_emplace(TextKey(format), textStyles_.size() + 1);
  if (added) textStyles_.push_back(format);
  return it->second;
}

void OdtRenderer::StartParagraph() {
  const ParagraphStyle style{paragraph_.format(), pageBreakPending_};
  const std::string& name = paragraphStyleNames_.Get(
      style, [&] { return fmt::format("P{}", ParagraphStyleNumber(style)); });
  pageBreakPending_ = false;
  pageBreakEnded_ = false;
  body().Start("text:p");
  body().Attribute("text:style-name", name);
  afterText_ = false;
}

bool OdtRenderer::ReadsAsDefault(const CharFormat& format) const {
  if (!format.attributes.Empty()) return false;
  if (format.halfPoints && *format.halfPoints > 0 &&
      *format.halfPoints != PackageFonts::kDefaultHalfPoints)
    return false;
  if (!format.font) return true;
  // A font the table does not define yet may be defined before the styles are written.
  const PackageFonts::Font* font = fonts_.Find(*format.font);
  return font != nullptr && font->name == fonts_.Default().name;
}

void OdtRenderer::StartRun(const CharFormat& format) {
  if (ReadsAsDefault(format)) return;  // text without a span
  body().Raw(spanStarts_.Get(format, [&] {
    return fmt::format("<text:span text:style-name=\"T{}\">", TextStyleNumber(format));
  }));
  spanElement_ = true;
}

void OdtRenderer::EndRun(bool paragraphEnds) {
  FlushText(paragraphEnds ? TextEnd::kParagraphEnd : TextEnd::kRunEnd);
  if (spanElement_) body().Raw("</text:span>");
  spanElement_ = false;
}

// ODF readers collapse runs of spaces and drop them at a paragraph's start and end, so only a
// single space after a character stays literal; the others are <text:s/>. Spaces that end the
// text are held until what follows them is known.
void OdtRenderer::FlushText(TextEnd end) {
  const std::string_view text = text_;
  std::size_t i = 0;
  while (i < text.size()) {
    for (; i < text.size() && text[i] == ' '; ++i) ++spaces_;
    if (i == text.size()) break;
    WriteSpaces(/*textFollows=*/true);
    const std::size_t j = LiteralEnd(text, i);
    body().Text(text.substr(i, j - i));
    afterText_ = true;
    i = j;
  }
  text_.clear();
  if (end != TextEnd::kMore) WriteSpaces(/*textFollows=*/end == TextEnd::kRunEnd);
}

void OdtRenderer::WriteSpaces(bool textFollows) {
  std::uint32_t n = spaces_;
  if (n == 0) return;
  spaces_ = 0;
  if (afterText_ && textFollows) {
    body().Text(" ");
    if (--n == 0) return;
  }
  body().Raw(n == 1 ? std::string("<text:s/>") : fmt::format("<text:s text:c=\"{}\"/>", n));
  afterText_ = false;
}

void OdtRenderer::Element(const char* name) {
  OpenRun();
  FlushText(TextEnd::kParagraphEnd);
  body().Start(name);
  if (std::string_view(name) == "text:page-number") body().Attribute("text:select-page", "current");
  body().End();
  afterText_ = false;
}

void OdtRenderer::WriteSpecial(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      Element("text:tab");
      break;
    case host::Special::kPageBreak:
      if (paragraphOpen()) {
        CloseParagraph();
        pageBreakEnded_ = true;
      }
      pageBreakPending_ = true;
      break;
    case host::Special::kLineBreak:
      Element("text:line-break");
      break;
    case host::Special::kNonBreakingSpace:
      WriteCharacter(0x00A0);
      break;
    case host::Special::kOptionalHyphen:
      WriteCharacter(0x00AD);
      break;
    case host::Special::kNonBreakingHyphen:
      WriteCharacter(0x2011);
      break;
    case host::Special::kDateField:
    case host::Special::kPageNumberField:
      switch (fields_.KindOf(special, FieldText::Syntax::kOpenDocument)) {
        case FieldText::Kind::kText:
          for (const char32_t c : FromUtf8(fields_.Text(special))) WriteCharacter(c);
          break;
        case FieldText::Kind::kFixed:
          WriteFixedDate();
          break;
        case FieldText::Kind::kLive:
          Element(special == host::Special::kDateField ? "text:date" : "text:page-number");
          break;
      }
      break;
  }
}

void OdtRenderer::WriteFixedDate() {
  OpenRun();
  FlushText(TextEnd::kParagraphEnd);
  body().Start("text:date");
  body().Attribute("style:data-style-name", "N1");
  body().Attribute("text:date-value", LocalTimestamp(fields_.date()));
  body().Attribute("text:fixed", "true");
  body().Text(fields_.Text(host::Special::kDateField));
  body().End();
  afterText_ = true;
}

// The picture of the fixed dates, in the C locale's English names as their text has them.
void OdtRenderer::WriteDateStyle(XmlWriter& xml) const {
  using Kind = DatePiece::Kind;
  xml.Start("number:date-style");
  xml.Attribute("style:name", "N1");
  xml.Attribute("number:language", "en");
  xml.Attribute("number:country", "US");
  for (const DatePiece& p : fields_.picture()) {
    const char* element = nullptr;
    switch (p.kind) {
      case Kind::kText:
        xml.Start("number:text");
        xml.Text(p.text);
        xml.End();
        continue;
      case Kind::kAmPm:
        xml.Start("number:am-pm");
        xml.End();
        continue;
      case Kind::kYear:
        element = "number:year";
        break;
      case Kind::kMonth:
      case Kind::kMonthName:
        element = "number:month";
        break;
      case Kind::kDay:
        element = "number:day";
        break;
      case Kind::kWeekday:
        element = "number:day-of-week";
        break;
      case Kind::kHour24:
      case Kind::kHour12:
        element = "number:hours";
        break;
      case Kind::kMinute:
        element = "number:minutes";
        break;
      case Kind::kSecond:
        element = "number:seconds";
        break;
    }
    xml.Start(element);
    xml.Attribute("number:style", p.full ? "long" : "short");
    if (p.kind == Kind::kMonthName) xml.Attribute("number:textual", "true");
    xml.End();
  }
  xml.End();  // number:date-style
}

void OdtRenderer::EndParagraph() {
  if (pageBreakEnded_) {  // the paragraph is written; the page break goes to the next one
    pageBreakEnded_ = false;
    return;
  }
  PackageRenderer::EndParagraph();
}

// The styles name the document's fonts; each font's face is the one its text names, which is
// what the reading program looks for.
void OdtRenderer::WriteFontFaces(XmlWriter& xml) const {
  xml.Start("office:font-face-decls");
  for (const PackageFonts::Face& face : fonts_.Faces()) {
    xml.Start("style:font-face");
    xml.Attribute("style:name", face.name);
    xml.Attribute("svg:font-family",
                  FontFamilyValue(face.textFace, DeclarationOf(face.textFace).substitutes));
    xml.Attribute("style:font-family-generic", OfficeFamilyClass(face.declaration.family));
    xml.Attribute("style:font-pitch", face.declaration.fixedPitch ? "fixed" : "variable");
    xml.End();
  }
  xml.End();
}

void OdtRenderer::WriteTextProperties(XmlWriter& xml, const CharFormat& format) const {
  xml.Start("style:text-properties");
  if (format.font) {
    if (const PackageFonts::Font* font = fonts_.Find(*format.font))
      xml.Attribute("style:font-name", font->name);
  }
  if (format.halfPoints && *format.halfPoints > 0)
    xml.Attribute("fo:font-size", HalfPointsToPoints(*format.halfPoints) + "pt");
  const AttributeSet& a = format.attributes;
  if (a.Has(host::Attribute::kBold)) xml.Attribute("fo:font-weight", "bold");
  if (a.Has(host::Attribute::kItalic)) xml.Attribute("fo:font-style", "italic");
  if (a.Has(host::Attribute::kUnderline)) {
    xml.Attribute("style:text-underline-style", "solid");
    xml.Attribute("style:text-underline-width", "auto");
    xml.Attribute("style:text-underline-color", "font-color");
  }
  if (a.Has(host::Attribute::kStrikethrough))
    xml.Attribute("style:text-line-through-style", "solid");
  // One vertical position at a time; superscript wins, as in the other formats.
  if (a.Has(host::Attribute::kSuperscript))
    xml.Attribute("style:text-position", "super 58%");
  else if (a.Has(host::Attribute::kSubscript))
    xml.Attribute("style:text-position", "sub 58%");
  xml.End();
}

void OdtRenderer::WriteDocumentStyles(XmlWriter& xml) const {
  for (std::size_t i = 0; i < paragraphStyles_.size(); ++i) {
    const ParagraphFormat& f = paragraphStyles_[i].format;
    xml.Start("style:style");
    xml.Attribute("style:name", fmt::format("P{}", i + 1));
    xml.Attribute("style:family", "paragraph");
    xml.Attribute("style:parent-style-name", "Standard");
    xml.Start("style:paragraph-properties");
    xml.Attribute("fo:text-align", AlignValue(f.alignment));
    xml.Attribute("fo:margin-left", Points(f.left));
    xml.Attribute("fo:margin-right", Points(f.right));
    xml.Attribute("fo:text-indent", Points(std::int64_t{f.firstLine} - f.left));
    xml.Attribute("fo:margin-top", Points(f.before));
    xml.Attribute("fo:margin-bottom", Points(f.after));
    // "At least": a larger font still gets room.
    if (f.lineHeight > 0) xml.Attribute("style:line-height-at-least", Points(f.lineHeight));
    if (paragraphStyles_[i].pageBreakBefore) xml.Attribute("fo:break-before", "page");
    if (!f.tabs.empty()) {
      xml.Start("style:tab-stops");
      for (const host::TabStop& stop : f.tabs) {
        xml.Start("style:tab-stop");
        xml.Attribute("style:position", Points(std::int64_t{stop.position} - f.left));
        xml.Attribute("style:type", TabValue(stop.type));
        if (stop.type == host::TabType::kDecimal) {
          char32_t c = stop.alignChar > 0 && stop.alignChar < 256
                           ? Decode(static_cast<std::uint8_t>(stop.alignChar))
                           : U'.';
          if (IsControl(c) || c == ' ') c = U'.';
          std::string text;
          AppendUtf8(text, c);
          xml.Attribute("style:char", text);
        }
        if (stop.leader == '.') {
          xml.Attribute("style:leader-style", "dotted");
          xml.Attribute("style:leader-text", ".");
        } else if (stop.leader == '_') {
          xml.Attribute("style:leader-style", "solid");
          xml.Attribute("style:leader-text", "_");
        }
        xml.End();
      }
      xml.End();
    }
    xml.End();  // style:paragraph-properties
    xml.End();  // style:style
  }
  for (std::size_t i = 0; i < textStyles_.size(); ++i) {
    xml.Start("style:style");
    xml.Attribute("style:name", fmt::format("T{}", i + 1));
    xml.Attribute("style:family", "text");
    WriteTextProperties(xml, textStyles_[i]);
    xml.End();
  }
}

// The page the document was typed for, as the page layout of the standard master page.
void OdtRenderer::WritePageLayout(XmlWriter& xml, const PageLayout& page) {
  xml.Start("office:automatic-styles");
  xml.Start("style:page-layout");
  xml.Attribute("style:name", "pm1");
  xml.Start("style:page-layout-properties");
  xml.Attribute("fo:page-width", Points(page.width));
  xml.Attribute("fo:page-height", Points(page.height));
  xml.Attribute("fo:margin-top", Points(page.topMargin));
  xml.Attribute("fo:margin-bottom", Points(page.bottomMargin));
  xml.Attribute("fo:margin-left", Points(page.leftMargin));
  xml.Attribute("fo:margin-right", Points(page.rightMargin));
  xml.End();
  xml.End();
  xml.End();  // office:automatic-styles
  xml.Start("office:master-styles");
  xml.Start("style:master-page");
  xml.Attribute("style:name", "Standard");
  xml.Attribute("style:page-layout-name", "pm1");
  xml.End();
  xml.End();
}

// The program that wrote the package, the title and when the document's file was last written;
// the document stores no author and no date of its own, so none is made up.
std::string OdtRenderer::MetaXml() const {
  XmlWriter xml;
  xml.StartDocument();
  xml.Start("office:document-meta");
  xml.Attribute("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
  xml.Attribute("xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
  xml.Attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  xml.Attribute("office:version", "1.2");
  xml.Start("office:meta");
  if (!metadata_.generator.empty()) {
    xml.Start("meta:generator");
    xml.Text(metadata_.generator);
    xml.End();
  }
  if (!title_.empty()) {
    xml.Start("dc:title");
    xml.Text(title_);
    xml.End();
  }
  if (const std::string modified =
          metadata_.modified ? UtcTimestamp(*metadata_.modified) : std::string();
      !modified.empty()) {
    // The date the document was last changed: office:meta has no other element for it.
    xml.Start("dc:date");
    xml.Text(modified);
    xml.End();
  }
  xml.EndDocument();
  return xml.TakeText();
}

void OdtRenderer::DoFinish() {
  CloseParagraph();
  body().EndDocument();
  package_.EndBody();

  XmlWriter styles;
  StartRoot(styles, "office:document-styles");
  WriteFontFaces(styles);
  styles.Start("office:styles");
  styles.Start("style:default-style");
  styles.Attribute("style:family", "paragraph");
  if (page_) {
    // The reading program's tab stops between the document's own: the document's interval.
    styles.Start("style:paragraph-properties");
    styles.Attribute("style:tab-stop-distance", Points(page_->defaultTabInterval));
    styles.End();
  }
  styles.Start("style:text-properties");
  styles.Attribute("style:font-name", fonts_.Default().name);
  styles.Attribute("fo:font-size", HalfPointsToPoints(PackageFonts::kDefaultHalfPoints) + "pt");
  styles.End();
  styles.End();
  styles.Start("style:style");
  styles.Attribute("style:name", "Standard");
  styles.Attribute("style:family", "paragraph");
  styles.Attribute("style:class", "text");
  styles.End();
  WriteDocumentStyles(styles);
  styles.End();  // office:styles
  if (page_) WritePageLayout(styles, *page_);
  styles.EndDocument();
  ZipStream& package = package_.zip();
  package.Add("styles.xml", styles.TakeText());

  if (!metadata_.empty()) package.Add("meta.xml", MetaXml());
  package_.Finish();
}

}  // namespace jw::convert
