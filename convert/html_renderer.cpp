/*
 * Writes the document as one HTML page, straight to the output stream as the events arrive.
 * Start() puts out the head before any content, and text goes through Inline(), which first opens
 * the paragraph and the span it needs. A p element is opened only when there is something to put
 * in it, with the paragraph format as it stands at that moment. span_ holds the character format
 * last written and wanted_ the one to write next, so tags change only when the two differ and more
 * text comes. DoFinish() closes what is still open and ends the page.
 */
#include "convert/html_renderer.h"

#include <fmt/format.h>

#include "convert/font_family.h"
#include "convert/html_escape.h"
#include "convert/units.h"
#include "convert/utf8.h"

namespace jw::convert {
namespace {

// The tab interval when the page is not known: half an inch, the default ruler of the DOS word
// processors.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
{}<title>{}</title>
<style>
{}p {{ margin: 0; white-space: pre-wrap; tab-size: {}pt; }}
hr.page-break {{ break-after: page; }}
</style>
</head>
<body>
)";

// The printed page is the document's; on screen the body is as wide as the text between its
// margins, so that lines break where they did on paper.
std::string PageRules(const PageLayout& page) {
  // With a width of 12240 twips and 1440 at each side, the body gets 9360 twips, 468pt. In print
  // the body's own margin goes, since @page already sets the margins.
  return fmt::format(
      "@page {{ size: {}pt {}pt; margin: {}pt {}pt {}pt {}pt; }}\n"
      "body {{ width: {}pt; margin: 36pt auto; }}\n"
      "@media print {{ body {{ margin: 0; }} }}\n",
      TwipsToPoints(page.width), TwipsToPoints(page.height), TwipsToPoints(page.topMargin),
      TwipsToPoints(page.rightMargin), TwipsToPoints(page.bottomMargin),
      TwipsToPoints(page.leftMargin),
      TwipsToPoints(page.width - page.leftMargin - page.rightMargin));
}
std::string_view GenericName(GenericFamily family) {
  switch (family) {
    case GenericFamily::kSerif:
      return "serif";
    case GenericFamily::kSansSerif:
      return "sans-serif";
    case GenericFamily::kMonospace:
      return "monospace";
    case GenericFamily::kUnknown:
      break;
  }
  return "";
}

// Left gives an empty name, which ParagraphStyle() takes as nothing to write.
std::string_view AlignName(host::Alignment alignment) {
  switch (alignment) {
    case host::Alignment::kRight:
      return "right";
    case host::Alignment::kCentre:
      return "center";
    case host::Alignment::kJustified:
      return "justify";
    case host::Alignment::kLeft:
      break;
  }
  return "";
}

std::string ParagraphStyle(const ParagraphFormat& format) {
  std::string style;
  auto add = [&style](std::string_view property, std::string_view value) {
    style += fmt::format("{}{}:{}", style.empty() ? "" : ";", property, value);
  };
  auto addPoints = [&add](std::string_view property, std::int32_t twips) {
    // Zero is left out: the p rule in the head already has the margins at 0, and text-indent
    // starts at 0.
    if (twips != 0) add(property, TwipsToPoints(twips) + "pt");
  };
  if (const auto align = AlignName(format.alignment); !align.empty()) add("text-align", align);
  addPoints("margin-left", format.left);
  addPoints("margin-right", format.right);
  // CSS counts this indent from the left margin, so a firstLine of 0 with left at 720 gives -36pt,
  // a hanging indent.
  addPoints("text-indent", format.firstLine - format.left);
  if (format.lineHeight > 0) addPoints("line-height", format.lineHeight);
  addPoints("margin-top", format.before);
  addPoints("margin-bottom", format.after);
  if (!format.tabs.empty()) {
    // Tab stops are measured from the left indent; the first one sets the repeat distance.
    const std::int32_t first = format.tabs.front().position - format.left;
    // A stop at 2160 with left at 720 gives 72pt; one at or before the indent leaves the head's
    // tab-size in force.
    if (first > 0) addPoints("tab-size", first);
  }
  return style;
}

}  // namespace

HtmlRenderer::HtmlRenderer(std::ostream& out, const RenderOptions& options)
    : FormattedRenderer(options.codePage),
      out_(out),
      title_(options.title),
      page_(options.page),
      generator_(options.generator) {
  if (title_.empty()) title_ = "Document";
}

// Each path that writes output calls this first; after the first call it does nothing. DoFinish()
// calls it too, so a document without text still becomes a whole page.
void HtmlRenderer::Start() {
  if (started_) return;
  started_ = true;
  const std::string generator =
      generator_.empty()
          ? std::string()
          : fmt::format("<meta name=\"generator\" content=\"{}\">\n", HtmlEscaped(generator_));
  out_.Write(fmt::format(kHead, generator, HtmlEscaped(title_), page_ ? PageRules(*page_) : "",
                         TwipsToPoints(page_ ? page_->defaultTabInterval : 720)));
}

void HtmlRenderer::SectionStart(std::int32_t, std::int32_t, std::int32_t) { Start(); }

// A font with neither a name nor a guessed family is stored as an empty string, which SpanStyle()
// skips. The quotes around the name are escaped for the attribute later, in Inline().
void HtmlRenderer::FontEntry(const host::FontInfo& font) {
  const std::string name = ToUtf8(FontName(font));
  std::string family;
  if (!name.empty()) family = fmt::format("'{}'", CssStringEscaped(name));
  if (const auto generic = GenericName(GuessGenericFamily(name)); !generic.empty()) {
    family += fmt::format("{}{}", family.empty() ? "" : ",", generic);
  }
  fontFamilies_[font.number] = std::move(family);
}

void HtmlRenderer::WriteSpecial(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      Inline("\t");
      break;
    case host::Special::kLineBreak:
      Inline("<br>");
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
      Inline(R"(<span class="field" data-field="date">[date]</span>)");
      break;
    case host::Special::kPageNumberField:
      Inline(R"(<span class="field" data-field="page">[page]</span>)");
      break;
    case host::Special::kPageBreak:
      // <hr> cannot stand inside <p>: the paragraph goes on in a new <p> after it.
      Start();
      CloseParagraph();
      out_.Write("<hr class=\"page-break\">\n");
      // The rule counts as output, so a paragraph holding only a page break gets no empty line
      // from EndParagraph().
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
  // Cleared last, because OpenParagraph() above sets it.
  paragraphShown_ = false;
}

void HtmlRenderer::DoFinish() {
  Start();
  CloseParagraph();
  out_.Write("</body>\n</html>\n");
  out_.Flush();
}

void HtmlRenderer::OpenParagraph() {
  if (paragraphOpen_) return;
  const std::string style = ParagraphStyle(paragraph_.format());
  out_.Write(style.empty() ? "<p>" : fmt::format("<p style=\"{}\">", HtmlEscaped(style)));
  paragraphOpen_ = true;
  paragraphShown_ = true;
}

void HtmlRenderer::CloseParagraph() {
  if (!paragraphOpen_) return;
  CloseSpan();
  out_.Write("</p>\n");
  paragraphOpen_ = false;
}

// The sup or sub element stands inside the span, so it closes first. For a plain format span_ is
// set though no element was written; spanElement_ keeps the two cases apart.
void HtmlRenderer::CloseSpan() {
  if (!span_) return;
  if (!vertical_.empty()) out_.Write(fmt::format("</{}>", vertical_));
  if (spanElement_) out_.Write("</span>");
  span_.reset();
  spanElement_ = false;
  vertical_ = {};
}

// Takes ready HTML and writes it as it is, so text must be escaped before it comes here.
void HtmlRenderer::Inline(std::string_view html) {
  Start();
  OpenParagraph();
  // CloseSpan() empties span_, so the first text of a new p element states its format again.
  if (span_ != wanted_) {
    CloseSpan();
    const std::string style = SpanStyle(wanted_);
    if (!style.empty()) {
      out_.Write(fmt::format("<span style=\"{}\">", HtmlEscaped(style)));
      spanElement_ = true;
    }
    // With both attributes on, superscript wins.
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

std::string HtmlRenderer::SpanStyle(const CharFormat& format) const {
  std::string style;
  auto add = [&style](std::string_view property, std::string_view value) {
    style += fmt::format("{}{}:{}", style.empty() ? "" : ";", property, value);
  };
  if (format.font) {
    if (const auto it = fontFamilies_.find(*format.font);
        it != fontFamilies_.end() && !it->second.empty()) {
      add("font-family", it->second);
    }
  }
  if (format.halfPoints && *format.halfPoints > 0) {
    add("font-size", HalfPointsToPoints(*format.halfPoints) + "pt");
  }
  const AttributeSet& attributes = format.attributes;
  if (attributes.Has(host::Attribute::kBold)) add("font-weight", "bold");
  if (attributes.Has(host::Attribute::kItalic)) add("font-style", "italic");
  const bool underline = attributes.Has(host::Attribute::kUnderline);
  const bool strike = attributes.Has(host::Attribute::kStrikethrough);
  // One declaration has to name both lines, as a second text-decoration would replace the first.
  if (underline || strike) {
    add("text-decoration", underline && strike ? "underline line-through"
                                               : (underline ? "underline" : "line-through"));
  }
  return style;
}

}  // namespace jw::convert
