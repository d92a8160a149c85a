#include "convert/markdown_renderer.h"

#include <algorithm>
#include <string_view>

namespace jw::convert {
namespace {

std::string_view OpenMarker(host::Attribute attribute) {
  switch (attribute) {
    case host::Attribute::kBold:
      return "**";
    case host::Attribute::kItalic:
      return "*";
    case host::Attribute::kStrikethrough:
      return "~~";
    case host::Attribute::kUnderline:
      return "<u>";
    case host::Attribute::kSubscript:
      return "<sub>";
    case host::Attribute::kSuperscript:
      return "<sup>";
  }
  return "";
}

std::string_view CloseMarker(host::Attribute attribute) {
  switch (attribute) {
    case host::Attribute::kBold:
      return "**";
    case host::Attribute::kItalic:
      return "*";
    case host::Attribute::kStrikethrough:
      return "~~";
    case host::Attribute::kUnderline:
      return "</u>";
    case host::Attribute::kSubscript:
      return "</sub>";
    case host::Attribute::kSuperscript:
      return "</sup>";
  }
  return "";
}

std::string_view HtmlOpenTag(host::Attribute attribute) {
  switch (attribute) {
    case host::Attribute::kBold:
      return "<strong>";
    case host::Attribute::kItalic:
      return "<em>";
    case host::Attribute::kStrikethrough:
      return "<del>";
    default:
      return OpenMarker(attribute);  // already HTML
  }
}

std::string_view HtmlCloseTag(host::Attribute attribute) {
  switch (attribute) {
    case host::Attribute::kBold:
      return "</strong>";
    case host::Attribute::kItalic:
      return "</em>";
    case host::Attribute::kStrikethrough:
      return "</del>";
    default:
      return CloseMarker(attribute);
  }
}

// Inline syntax anywhere in a line: emphasis, code, links, raw HTML, entities, tables.
constexpr std::string_view kAlwaysEscaped = "\\`*_[]<>|~&";
// Block syntax when first on a line: headings, list bullets, setext underlines.
constexpr std::string_view kEscapedAtLineStart = "#+-=";

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

MarkdownRenderer::MarkdownRenderer(std::ostream& out, const RenderOptions& options)
    : out_(out), codePage_(options.codePage) {}

void MarkdownRenderer::AttributeChanged(host::Attribute attribute, bool on) {
  wanted_.Set(attribute, on);
}

void MarkdownRenderer::Character(std::uint8_t byte) {
  CountCharacter();
  const char32_t c = ToUnicode(codePage_, byte);
  if (IsControl(c)) return;
  if (c == ' ' || c == 0x00A0) {
    Whitespace(c);
  } else {
    Visible(c);
  }
}

void MarkdownRenderer::SpecialCharacter(host::Special special) {
  CountSpecial();
  switch (special) {
    case host::Special::kTab:
      Whitespace('\t');
      break;
    case host::Special::kNonBreakingSpace:
      Whitespace(0x00A0);
      break;
    case host::Special::kNonBreakingHyphen:
      Visible(0x2011);
      break;
    case host::Special::kLineBreak:
      LineBreak();
      break;
    case host::Special::kPageBreak:
      EndBlock();
      if (anyBlock_) out_.Put('\n');
      out_.Write("---\n");
      anyBlock_ = true;
      break;
    case host::Special::kOptionalHyphen:
    case host::Special::kDateField:
    case host::Special::kPageNumberField:
      break;
  }
}

void MarkdownRenderer::Break(host::BreakKind kind) {
  if (kind == host::BreakKind::kEndOfDocument) {
    Finish();
    return;
  }
  if (kind != host::BreakKind::kParagraph) return;
  CountParagraphBreak();
  EndBlock();
}

void MarkdownRenderer::DoFinish() { EndBlock(); }

void MarkdownRenderer::Whitespace(char32_t c) {
  // Leading spaces and tabs would indent the line into a code block; a no-break space does not.
  if (line_ == LineState::kStart && c != 0x00A0) return;
  AppendUtf8(pending_, c);
  if (line_ == LineState::kDigits) line_ = LineState::kBody;
}

void MarkdownRenderer::LineBreak() {
  // A break before any text of the block has nothing to end.
  if (!blockOpen_) return;
  pending_ += "<br>\n";
  line_ = LineState::kStart;
}

void MarkdownRenderer::Visible(char32_t c) {
  if (!blockOpen_) {
    if (anyBlock_) out_.Put('\n');
    blockOpen_ = true;
    anyBlock_ = true;
  }
  Reconcile();
  WriteEscaped(c);
}

void MarkdownRenderer::CloseInnermost() {
  const Opened& marker = open_.back();
  out_.Write(marker.asHtml ? HtmlCloseTag(marker.attribute) : CloseMarker(marker.attribute));
  open_.pop_back();
}

void MarkdownRenderer::Reconcile() {
  // Close from the innermost marker out to the outermost one no longer wanted; those inside it
  // that are still wanted are reopened below, so markers always nest.
  const auto stale = std::ranges::find_if(
      open_, [this](const Opened& marker) { return !wanted_.Has(marker.attribute); });
  const auto keep = static_cast<std::size_t>(stale - open_.begin());
  char last = '\0';  // the character just written, if it ends a closing marker
  while (open_.size() > keep) {
    const bool asHtml = open_.back().asHtml;
    const std::string_view closer = CloseMarker(open_.back().attribute);
    CloseInnermost();
    last = asHtml ? '\0' : closer.back();
  }
  if (!pending_.empty()) last = '\0';
  out_.Write(pending_);
  pending_.clear();
  for (const host::Attribute attribute : kAttributeOrder) {
    const bool isOpen = std::ranges::any_of(
        open_, [attribute](const Opened& marker) { return marker.attribute == attribute; });
    if (!wanted_.Has(attribute) || isOpen) continue;
    const std::string_view marker = OpenMarker(attribute);
    const bool asHtml = marker.front() == last;
    out_.Write(asHtml ? HtmlOpenTag(attribute) : marker);
    open_.push_back({attribute, asHtml});
    last = '\0';
  }
}

void MarkdownRenderer::WriteEscaped(char32_t c) {
  const bool ascii = c < 0x80;
  const char a = ascii ? static_cast<char>(c) : '\0';
  bool escape = ascii && kAlwaysEscaped.find(a) != std::string_view::npos;
  switch (line_) {
    case LineState::kStart:
      escape = escape || (ascii && kEscapedAtLineStart.find(a) != std::string_view::npos);
      line_ = IsDigit(c) ? LineState::kDigits : LineState::kBody;
      break;
    case LineState::kDigits:
      // "1." or "1)" first on a line would start an ordered list.
      escape = escape || a == '.' || a == ')';
      if (!IsDigit(c)) line_ = LineState::kBody;
      break;
    case LineState::kBody:
      break;
  }
  if (escape) out_.Put('\\');
  out_.PutUtf8(c);
}

void MarkdownRenderer::EndBlock() {
  pending_.clear();
  line_ = LineState::kStart;
  if (!blockOpen_) return;
  while (!open_.empty()) CloseInnermost();
  out_.Put('\n');
  blockOpen_ = false;
}

}  // namespace jw::convert
