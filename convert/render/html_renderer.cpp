#include "convert/render/html_renderer.h"

#include <fmt/format.h>

#include <algorithm>

#include "convert/render/character_spellings.h"
#include "convert/render/css_alignment.h"
#include "convert/render/document_date.h"
#include "convert/render/font_family.h"
#include "convert/render/html_escape.h"
#include "convert/render/tab_stops.h"
#include "convert/render/units.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

// The tab interval when the page is not known: half an inch, the default ruler of the DOS word
// processors.
constexpr std::int32_t kDefaultTabInterval = 720;
// The head, around what the document decides: its metadata, title, page, fonts and tab interval.
constexpr std::string_view kHeadStart =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
constexpr std::string_view kHeadEnd = R"(pt; }
@media print { hr.page-break { break-before: page; border: 0; margin: 0; } }
@media screen { hr.page-break { border: 0; border-top: 1px solid #bbb; margin: 12pt 0; } }
p.tabbed { position: relative; z-index: 0; tab-size: 0; }
p.tabbed span { background: #fff; }
p.tabbed span.tab-centre, p.tabbed span.leader { background: none; }
.tab, .tab-end, .tab-centre, .leader { position: absolute; white-space: pre; }
.tab-end, .leader { right: 100%; }
.tab-centre { text-align: center; }
.leader { overflow: hidden; text-align: right; z-index: -1; }
</style>
</head>
<body>
)";

// The printed page is the document's; on screen the body is as wide as the text between its
// margins, so that lines break where they did on paper.
std::string PageRules(const PageLayout& page) {
  return fmt::format(
      "@page {{ size: {}pt {}pt; margin: {}pt {}pt {}pt {}pt; }}\n"
      "body {{ width: {}pt; margin: 36pt auto; }}\n"
      "@media print {{ body {{ margin: 0; }} }}\n",
      TwipsToPoints(page.width), TwipsToPoints(page.height), TwipsToPoints(page.topMargin),
      TwipsToPoints(page.rightMargin), TwipsToPoints(page.bottomMargin),
      TwipsToPoints(page.leftMargin),
      TwipsToPoints(page.width - page.leftMargin - page.rightMargin));
}
// Points for a length in twips, within what any page could hold.
std::string Points(std::int64_t twips) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 30;
  return TwipsToPoints(static_cast<std::int32_t>(std::clamp(twips, -kLimit, kLimit)));
}

// CSS has no generic family for symbol faces.
std::string_view GenericName(FontClass declared) {
  switch (declared) {
    case FontClass::kSerif:
    case FontClass::kUnknown:
      return "serif";
    case FontClass::kSans:
      return "sans-serif";
    case FontClass::kFixedPitch:
      return "monospace";
    case FontClass::kSymbol:
      break;
  }
  return "";
}

// The class of the spans in font `number`.
std::string FontClassName(std::uint16_t number) { return fmt::format("f{}", number); }

// The font, the modern faces that stand in for it, and the generic family; for the <style>
// element, whose text ends at the first "</style": a '<' in a name is a CSS escape.
std::string FontStack(std::string_view name, const FontDeclaration& declared) {
  std::string stack;
  auto add = [&stack](std::string_view family) {
    if (family.empty()) return;
    if (!stack.empty()) stack += ", ";
    stack += family;
  };
  std::string quoted;
  // Escaped as CSS, not as HTML: the head's <style> is raw text, where an entity would be read as
  // it stands. Neither '<' (which could close the element) nor '&' is left bare in the page.
  for (const char c : CssStringEscaped(name)) {
    if (c == '<') {
      quoted += "\\3c ";
    } else if (c == '&') {
      quoted += "\\26 ";
    } else {
      quoted += c;
    }
  }
  add(name.empty() ? "" : fmt::format("'{}'", quoted));
  for (const std::string_view substitute : declared.substitutes)
    add(fmt::format("'{}'", substitute));
  add(GenericName(declared.family));
  return stack;
}

// A tabbed paragraph positions its tab segments itself (HtmlRenderer::Tab).
std::string ParagraphStyle(const ParagraphFormat& format, bool tabbed) {
  std::string style;
  auto add = [&style](std::string_view property, std::string_view value) {
    style += fmt::format("{}{}:{}", style.empty() ? "" : ";", property, value);
  };
  auto addPoints = [&add](std::string_view property, std::int32_t twips) {
    if (twips != 0) add(property, TwipsToPoints(twips) + "pt");
  };
  if (format.alignment != host::Alignment::kLeft) add("text-align", CssTextAlign(format.alignment));
  addPoints("margin-left", format.left);
  addPoints("margin-right", format.right);
  addPoints("text-indent", format.firstLine - format.left);
  if (format.lineHeight > 0) addPoints("line-height", format.lineHeight);
  addPoints("margin-top", format.before);
  addPoints("margin-bottom", format.after);
  if (!format.tabs.empty() && !tabbed) {
    // Tab stops are measured from the left indent; the first one sets the repeat distance.
    const std::int32_t first = format.tabs.front().position - format.left;
    if (first > 0) addPoints("tab-size", first);
  }
  return style;
}

}  // namespace

HtmlRenderer::HtmlRenderer(std::ostream& out, const RenderOptions& options)
    : FormattedRenderer(options.codePage),
      out_(out, run_),
      title_(options.title),
      page_(options.page),
      metadata_(options.metadata),
      fields_(options),
      ownMemo_(options.memo != nullptr ? nullptr : std::make_unique<MarkupMemo>()),
      memo_(options.memo != nullptr ? *options.memo : *ownMemo_) {
  if (title_.empty()) title_ = "Document";
  run_.spellings = &SpellingsFor(options.codePage, [](char32_t c) {
    char html[kMaxHtmlCharacter];
    return MakeSpelling(std::string_view(html, EscapeHtmlCharacter(c, html)));
  });
}

void HtmlRenderer::Start() {
  if (started_) return;
  started_ = true;
  std::string meta;
  if (!metadata_.generator.empty())
    meta +=
        fmt::format("<meta name=\"generator\" content=\"{}\">\n", HtmlEscaped(metadata_.generator));
  if (metadata_.modified) {
    if (const std::string modified = UtcTimestamp(*metadata_.modified); !modified.empty())
      meta += fmt::format("<meta name=\"dcterms.modified\" content=\"{}\">\n", modified);
  }
  // Text in no font of the table is in the default one, as in the other formats: the table's
  // first, or kDefaultFontName.
  std::string head(kHeadStart);
  head += meta;
  head += "<title>";
  AppendHtmlEscaped(head, title_);
  head += "</title>\n<style>\n";
  if (page_) head += PageRules(*page_);
  head += "body { font-family: ";
  head += defaultFont_ ? fontFamilies_.at(*defaultFont_)
                       : FontRule(std::string(kDefaultFontName)).stack;
  head += "; }\n";
  for (const auto& [number, stack] : fontFamilies_) {
    head += '.';
    head += FontClassName(number);
    head += " { font-family: ";
    head += stack;
    head += "; }\n";
  }
  head += "p { margin: 0; white-space: pre-wrap; tab-size: ";
  head += TwipsToPoints(TabInterval());
  head += kHeadEnd;
  out_.Write(head);
}

// Declaring a font costs more than converting a short document's text.
const HtmlFontRule& HtmlRenderer::FontRule(const std::string& name) {
  for (const auto& [known, rule] : memo_.htmlFontRules) {
    if (known == name) return rule;
  }
  if (memo_.htmlFontRules.size() == kMarkupCacheCapacity) memo_.htmlFontRules.clear();
  const FontDeclaration& declared = memo_.Declaration(name);
  return memo_.htmlFontRules
      .emplace_back(name, HtmlFontRule{FontStack(name, declared), declared.fixedPitch})
      .second;
}

// The fonts are rules of the head, which is written when the first content comes: an entry after
// it (out of turn) is too late, as in RTF. A number defined again keeps its first entry, as in
// the packages.
void HtmlRenderer::FontEntry(const host::FontInfo& font) {
  if (started_) return;
  if (fontFamilies_.contains(font.number)) return;
  const HtmlFontRule& rule = FontRule(ToUtf8(FontName(font)));
  fontFamilies_.emplace(font.number, rule.stack);
  if (rule.fixedPitch) fixedPitchFonts_.insert(font.number);
  if (!defaultFont_) defaultFont_ = font.number;
}

bool HtmlRenderer::FixedPitch(std::optional<std::uint16_t> font) const {
  if (font && fontFamilies_.contains(*font)) return fixedPitchFonts_.contains(*font);
  if (defaultFont_) return fixedPitchFonts_.contains(*defaultFont_);
  return DeclarationOf(kDefaultFontName).fixedPitch;
}

void HtmlRenderer::WriteSpecial(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      Tab();
      break;
    case host::Special::kLineBreak:
      // A positioned segment holds no line break: the next line starts at the left indent.
      CloseSegment();
      Inline("<br>");
      lineX_ = paragraph_.format().left;
      segmentStart_ = Stats().characters;
      break;
    case host::Special::kNonBreakingSpace:
      Inline("\u00A0");
      break;
    case host::Special::kOptionalHyphen:
      Inline("&shy;");
      break;
    case host::Special::kNonBreakingHyphen:
      Inline("\u2011");
      break;
    case host::Special::kDateField:
      Inline(fmt::format(R"(<span class="field" data-field="date">{}</span>)",
                         HtmlEscaped(fields_.Text(special))));
      break;
    case host::Special::kPageNumberField:
      Inline(fmt::format(R"(<span class="field" data-field="page">{}</span>)",
                         HtmlEscaped(fields_.Text(special))));
      break;
    case host::Special::kPageBreak:
      // <hr> cannot stand inside <p>: the paragraph goes on in a new <p> after it.
      Start();
      CloseParagraph();
      out_.Write("<hr class=\"page-break\">\n");
      paragraphShown_ = true;
      break;
  }
}

void HtmlRenderer::EndParagraph() {
  if (!paragraphShown_) {
    // An empty <p> has no height; the line the document leaves empty must still show.
    Start();
    OpenParagraph();
    out_.Write("<br>");
  }
  CloseParagraph();
  paragraphShown_ = false;
  out_.Flush();
}

void HtmlRenderer::DoFinish() {
  Start();
  CloseParagraph();
  out_.Write("</body>\n</html>\n");
  out_.Flush();
}

void HtmlRenderer::OpenParagraph() {
  if (paragraphOpen_) return;
  const ParagraphFormat& format = paragraph_.format();
  tabbed_ = !StopsBeforeDefaultGrid(format.tabs, TabInterval()).empty();
  lineX_ = format.firstLine;
  segmentStart_ = Stats().characters;
  out_.Write(memo_.htmlParagraphStarts.Get({format, tabbed_}, [&] {
    const std::string style = ParagraphStyle(format, tabbed_);
    return fmt::format("<p{}{}>", tabbed_ ? " class=\"tabbed\"" : "",
                       style.empty() ? "" : fmt::format(" style=\"{}\"", HtmlEscaped(style)));
  }));
  paragraphOpen_ = true;
  paragraphShown_ = true;
}

void HtmlRenderer::CloseParagraph() {
  if (!paragraphOpen_) return;
  CloseSegment();
  CloseSpan();
  out_.Write("</p>\n");
  paragraphOpen_ = false;
}

void HtmlRenderer::CloseSpan() {
  if (!span_) return;
  if (!vertical_.empty()) out_.Write(fmt::format("</{}>", vertical_));
  if (spanElement_) out_.Write("</span>");
  span_.reset();
  spanElement_ = false;
  vertical_ = {};
}

void HtmlRenderer::Inline(std::string_view html) {
  Start();
  OpenParagraph();
  if (span_ != wanted_) {
    CloseSpan();
    if (const std::string& tag = SpanStartTag(wanted_); !tag.empty()) {
      out_.Write(tag);
      spanElement_ = true;
    } else if (tabbed_) {
      // Text in a tabbed paragraph hides the leaders under it with its background.
      out_.Write("<span>");
      spanElement_ = true;
    }
    if (wanted_.attributes.Has(host::Attribute::kSuperscript)) {
      vertical_ = "sup";
    } else if (wanted_.attributes.Has(host::Attribute::kSubscript)) {
      vertical_ = "sub";
    }
    if (!vertical_.empty()) out_.Write(fmt::format("<{}>", vertical_));
    span_ = wanted_;
  }
  out_.Write(html);
}

const std::string& HtmlRenderer::SpanStartTag(const CharFormat& format) {
  const bool inTable = format.font && fontFamilies_.contains(*format.font);
  return memo_.htmlSpanStarts.Get({format, inTable}, [&] {
    const std::string classes = SpanClasses(format);
    const std::string style = SpanStyle(format);
    std::string tag;
    if (!classes.empty() || !style.empty()) {
      tag = "<span";
      if (!classes.empty()) tag += fmt::format(" class=\"{}\"", classes);
      if (!style.empty()) tag += fmt::format(" style=\"{}\"", HtmlEscaped(style));
      tag += ">";
    }
    return tag;
  });
}

std::int32_t HtmlRenderer::TabInterval() const {
  return page_ ? page_->defaultTabInterval : kDefaultTabInterval;
}

// The text up to the next tab is laid out at its stop, in boxes positioned from the paragraph's
// left indent: a left stop's text starts at the stop, a right stop's ends there, a centre stop's
// is centred on it, and a decimal stop's aligning character starts there. A leader fills the
// stop's gap, under the text before, whose background hides what the estimate of its end gets
// wrong.
void HtmlRenderer::Tab() {
  Start();
  OpenParagraph();
  if (!tabbed_) {
    Inline("\t");
    return;
  }
  const std::int64_t end = EstimatedPosition();
  CloseSegment();
  CloseSpan();
  // In the flow, taking no room (tab-size 0) and with no background: copied text keeps its tabs,
  // and a line with nothing else in the flow keeps its height.
  out_.Write("\t");
  const ParagraphFormat& format = paragraph_.format();
  const host::TabStop stop = StopAfter(format.tabs, end, TabInterval());
  // A hostile ruler's positions and indents are any int32: lengths are taken in 64 bits and
  // written clamped to what a page could hold.
  const std::int64_t x = std::int64_t{stop.position} - format.left;
  lineX_ = stop.position;
  segmentStart_ = Stats().characters;
  out_.Write(fmt::format("<span class=\"tab\" style=\"left:{}pt\">", Points(x)));
  // From where the text before ends to the stop; text that runs into it hides it.
  const std::int64_t leader = std::max<std::int64_t>(stop.position - end, 0);
  if ((stop.leader == '.' || stop.leader == '_') && leader > 0) {
    // Enough of the character for the narrowest font; the rest is clipped.
    const std::string fill(std::min<std::size_t>(static_cast<std::size_t>(leader) / 40 + 1, 2000),
                           static_cast<char>(stop.leader));
    const std::string classes = SpanClasses(wanted_);
    const std::string style = SpanStyle(wanted_);
    out_.Write(fmt::format("<span class=\"leader{}{}\" style=\"width:{}pt{}{}\">{}</span>",
                           classes.empty() ? "" : " ", classes, Points(leader),
                           style.empty() ? "" : ";", HtmlEscaped(style), fill));
  }
  segment_ = Segment::kLeft;
  switch (stop.type) {
    case host::TabType::kRight:
      out_.Write("<span class=\"tab-end\">");
      segment_ = Segment::kRight;
      break;
    case host::TabType::kDecimal:
      out_.Write("<span class=\"tab-end\">");
      segment_ = Segment::kDecimalWhole;
      alignChar_ = static_cast<char32_t>(stop.alignChar);
      break;
    case host::TabType::kCentre: {
      // As wide on each side as the paragraph allows, so that it stays within the page.
      const std::int64_t room = std::int64_t{TextWidth()} - format.left - format.right;
      const std::int64_t half = std::max<std::int64_t>(0, std::min(x, room - x));
      out_.Write(fmt::format("<span class=\"tab-centre\" style=\"left:-{0}pt;width:{1}pt\">",
                             Points(half), Points(2 * half)));
      segment_ = Segment::kCentre;
      break;
    }
    case host::TabType::kLeft:
      break;
  }
}

// The aligning character of a decimal stop: the digits before it end at the stop, it and what
// follows start there.
void HtmlRenderer::EndWholePart() {
  CloseSpan();
  out_.Write("</span>");
  segment_ = Segment::kLeft;
  segmentStart_ = Stats().characters - 1;  // the aligning character, counted already, starts here
}

// Where the text written since the last tab (or the line's start) ends, in twips from the
// margin, for the next tab to find the stop past it as the word processor did. The width is
// estimated from the character count: exact for the fixed-pitch fonts these documents were
// mostly typed in (0.6 em a character), about right for others (0.5 em).
std::int64_t HtmlRenderer::EstimatedPosition() const {
  const std::int64_t characters = static_cast<std::int64_t>(Stats().characters - segmentStart_);
  const std::int64_t halfPoints = wanted_.halfPoints.value_or(24);
  const std::int64_t width = characters * halfPoints * (FixedPitch(wanted_.font) ? 6 : 5);  // twips
  switch (segment_) {
    case Segment::kRight:
    case Segment::kDecimalWhole:
      return lineX_;
    case Segment::kCentre:
      return lineX_ + width / 2;
    case Segment::kNone:
    case Segment::kLeft:
      break;
  }
  return lineX_ + width;
}

void HtmlRenderer::CloseSegment() {
  if (segment_ == Segment::kNone) return;
  CloseSpan();
  out_.Write(segment_ == Segment::kLeft ? "</span>" : "</span></span>");
  segment_ = Segment::kNone;
}

std::int32_t HtmlRenderer::TextWidth() const {
  const PageLayout page = page_.value_or(PageLayout{});
  return page.width - page.leftMargin - page.rightMargin;
}

// The font's class; none for a font the table did not define, whose text is in the body's.
std::string HtmlRenderer::SpanClasses(const CharFormat& format) const {
  if (!format.font || !fontFamilies_.contains(*format.font)) return {};
  return FontClassName(*format.font);
}

std::string HtmlRenderer::SpanStyle(const CharFormat& format) const {
  std::string style;
  auto add = [&style](std::string_view property, std::string_view value) {
    style += fmt::format("{}{}:{}", style.empty() ? "" : ";", property, value);
  };
  if (format.halfPoints && *format.halfPoints > 0) {
    add("font-size", HalfPointsToPoints(*format.halfPoints) + "pt");
  }
  const AttributeSet& attributes = format.attributes;
  if (attributes.Has(host::Attribute::kBold)) add("font-weight", "bold");
  if (attributes.Has(host::Attribute::kItalic)) add("font-style", "italic");
  const bool underline = attributes.Has(host::Attribute::kUnderline);
  const bool strike = attributes.Has(host::Attribute::kStrikethrough);
  if (underline || strike) {
    add("text-decoration", underline && strike ? "underline line-through"
                                               : (underline ? "underline" : "line-through"));
  }
  return style;
}

}  // namespace jw::convert
