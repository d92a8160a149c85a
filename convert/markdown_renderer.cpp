#include "convert/markdown_renderer.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "convert/character_spellings.h"
#include "convert/field_text.h"
#include "convert/utf8.h"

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

bool IsDelimiterRun(host::Attribute attribute) {
  return attribute == host::Attribute::kBold || attribute == host::Attribute::kItalic ||
         attribute == host::Attribute::kStrikethrough;
}

bool IsAsciiPunctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// CommonMark's flanking rules ask whether a character is punctuation. Where a wrong "yes" would
// break emphasis, only sure cases count; where a wrong "yes" merely falls back to HTML tags,
// everything that is not surely a letter or digit counts.
bool SurelyPunctuation(char32_t c) {
  return IsAsciiPunctuation(c) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E);
}

bool MaybePunctuation(char32_t c) {
  const bool asciiAlnum =
      (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const bool latinLetter = c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
  const bool greekLetter = c >= 0x370 && c <= 0x3FF;
  return !(asciiAlnum || latinLetter || greekLetter);
}

}  // namespace

MarkdownRenderer::MarkdownRenderer(std::ostream& out, const RenderOptions& options)
    : DecodingRenderer(options.codePage), out_(out, run_) {
  run_.spellings = &SpellingsFor(options.codePage, [](char32_t c) {
    if (!WrittenAsItIs(c)) return host::CharacterRun::Spelling{};
    char bytes[kMaxUtf8];
    return MakeSpelling(std::string_view(bytes, EncodeUtf8(bytes, c)));
  });
}

bool MarkdownRenderer::WrittenAsItIs(char32_t c) {
  return c != ' ' && c != 0x00A0 && !SurelyPunctuation(c) &&
         (c >= 0x80 || kAlwaysEscaped.find(static_cast<char>(c)) == std::string_view::npos);
}

void MarkdownRenderer::AttributeChanged(host::Attribute attribute, bool on) {
  if (holding_) {
    Hold({HeldEvent::kAttribute, static_cast<char32_t>(attribute), on});
    return;
  }
  wanted_.Set(attribute, on);
  markersMatch_ = false;
}

void MarkdownRenderer::WriteSpecial(host::Special special) {
  if (holding_) {
    if (special == host::Special::kLineBreak || special == host::Special::kPageBreak) {
      StopHolding();
    } else {
      if (special == host::Special::kTab) ++held_.tabs;
      Hold({HeldEvent::kSpecial, static_cast<char32_t>(special), false});
      return;
    }
  }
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
    case host::Special::kDateField:
    case host::Special::kPageNumberField:
      // Written as text, so the brackets are escaped and read as the placeholder, never a link.
      for (const char c : FieldPlaceholder(special)) Visible(static_cast<char32_t>(c));
      break;
    case host::Special::kOptionalHyphen:
      break;
  }
}

void MarkdownRenderer::EndParagraph() {
  if (holding_) {
    EndHeldParagraph();
  } else {
    EndBlock();
  }
  holding_ = true;
  held_.events.clear();
  held_.tabs = 0;
}

void MarkdownRenderer::DoFinish() {
  if (holding_) EndHeldParagraph();
  holding_ = false;
  ReleasePendingRow();
  EndBlock();
  out_.Flush();
}

void MarkdownRenderer::Hold(const HeldEvent& event) {
  held_.events.push_back(event);
  if (held_.events.size() > kLongestRow) StopHolding();
}

void MarkdownRenderer::StopHolding() {
  holding_ = false;
  ReleasePendingRow();
  tableShape_.reset();
  Replay(held_);
  held_.events.clear();
}

void MarkdownRenderer::ReplayEvent(const HeldEvent& e) {
  switch (e.kind) {
    case HeldEvent::kCharacter:
      WriteCharacter(e.value);
      break;
    case HeldEvent::kSpecial:
      WriteSpecial(static_cast<host::Special>(e.value));
      break;
    case HeldEvent::kAttribute:
      AttributeChanged(static_cast<host::Attribute>(e.value), e.on);
      break;
  }
}

void MarkdownRenderer::Replay(const HeldParagraph& paragraph) {
  for (const HeldEvent& e : paragraph.events) ReplayEvent(e);
  // A replay runs inside another event, which may leave output pending: the driver must not
  // append the characters that follow until the next character event has written it.
  run_.Close();
}

void MarkdownRenderer::ReleasePendingRow() {
  if (!pendingRow_) return;
  const bool wasHolding = holding_;
  holding_ = false;
  Replay(*pendingRow_);
  EndBlock();
  pendingRow_.reset();
  holding_ = wasHolding;
}

bool MarkdownRenderer::SameShape(const HeldParagraph& a, const HeldParagraph& b) {
  const auto same = [](const host::TabStop& x, const host::TabStop& y) {
    return x.type == y.type && x.position == y.position && x.leader == y.leader &&
           x.alignChar == y.alignChar;
  };
  return a.tabs == b.tabs &&
         std::equal(a.stops.begin(), a.stops.end(), b.stops.begin(), b.stops.end(), same);
}

void MarkdownRenderer::EndHeldParagraph() {
  held_.stops = stops_;
  holding_ = false;
  if (held_.tabs == 0) {
    ReleasePendingRow();
    tableShape_.reset();
    Replay(held_);
    EndBlock();
    return;
  }
  if (tableShape_ && SameShape(*tableShape_, held_)) {
    WriteRow(held_, false);
    return;
  }
  tableShape_.reset();
  if (pendingRow_ && SameShape(*pendingRow_, held_)) {
    WriteRow(*pendingRow_, true);
    WriteDelimiterRow(*pendingRow_);
    WriteRow(held_, false);
    tableShape_ = std::move(pendingRow_);
    pendingRow_.reset();
    return;
  }
  ReleasePendingRow();
  pendingRow_ = held_;
}

// One line of cells: the held paragraph's events with each tab a cell boundary, emphasis closed at
// every boundary and reopened in the next cell while it is on.
void MarkdownRenderer::WriteRow(const HeldParagraph& row, bool first) {
  if (first && anyBlock_) out_.Put('\n');
  anyBlock_ = true;
  const auto endCell = [this] {
    while (!open_.empty()) CloseInnermost();
    markersMatch_ = false;  // what is still on opens again in the next cell
    pending_.clear();
    out_.Write(" |");
  };
  out_.Write("| ");
  blockOpen_ = true;
  // Within a cell no block syntax starts, and GFM trims the spaces around its text.
  line_ = LineState::kBody;
  lastVisible_ = 0;
  for (const HeldEvent& e : row.events) {
    if (e.kind == HeldEvent::kSpecial &&
        static_cast<host::Special>(e.value) == host::Special::kTab) {
      endCell();
      out_.Put(' ');
      lastVisible_ = 0;
      continue;
    }
    ReplayEvent(e);
  }
  endCell();
  out_.Put('\n');
  run_.Close();  // as after a replay
  blockOpen_ = false;
  line_ = LineState::kStart;
  lastVisible_ = 0;
}

void MarkdownRenderer::WriteDelimiterRow(const HeldParagraph& row) {
  out_.Write("| --- |");
  for (std::size_t cell = 1; cell <= row.tabs; ++cell) {
    const host::TabType type =
        cell - 1 < row.stops.size() ? row.stops[cell - 1].type : host::TabType::kLeft;
    switch (type) {
      case host::TabType::kRight:
      case host::TabType::kDecimal:
        out_.Write(" ---: |");
        break;
      case host::TabType::kCentre:
        out_.Write(" :---: |");
        break;
      case host::TabType::kLeft:
        out_.Write(" --- |");
        break;
    }
  }
  out_.Put('\n');
}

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
  lastVisible_ = 0;
}

void MarkdownRenderer::Visible(char32_t c) {
  if (!blockOpen_) {
    if (anyBlock_) out_.Put('\n');
    blockOpen_ = true;
    anyBlock_ = true;
  }
  const bool escape = NeedsEscape(c);
  Reconcile(escape ? U'\\' : c);
  if (escape) out_.Put('\\');
  out_.PutUtf8(c);
  Advance(c);
  // The last character decides only whether it was punctuation, and the table holds none.
  run_.Open(line_ == LineState::kBody && WrittenAsItIs(c));
}

void MarkdownRenderer::CloseInnermost() {
  const Opened& marker = open_.back();
  out_.Write(marker.asHtml ? HtmlCloseTag(marker.attribute) : CloseMarker(marker.attribute));
  open_.pop_back();
}

void MarkdownRenderer::Reconcile(char32_t next) {
  if (markersMatch_) {
    // Nothing to close and nothing to open: only the whitespace held back goes out.
    out_.Write(pending_);
    pending_.clear();
    return;
  }
  // Close from the innermost marker out to the outermost one no longer wanted; those inside it
  // that are still wanted are reopened below, so markers always nest.
  const auto stale = std::find_if(open_.begin(), open_.end(), [this](const Opened& marker) {
    return !wanted_.Has(marker.attribute);
  });
  const auto keep = static_cast<std::size_t>(stale - open_.begin());
  // What precedes an opening marker decides, with `next`, whether CommonMark lets it open.
  char last = '\0';  // the character just written, if it ends a Markdown closing marker
  bool looseBefore = lastVisible_ == 0 || SurelyPunctuation(lastVisible_);
  std::size_t closed = 0;
  bool closedRun = false;  // the last thing written closes a delimiter run
  while (open_.size() > keep) {
    const bool asHtml = open_.back().asHtml;
    const host::Attribute attribute = open_.back().attribute;
    const std::string_view closer = CloseMarker(attribute);
    CloseInnermost();
    ++closed;
    last = asHtml ? '\0' : closer.back();
    closedRun = !asHtml && IsDelimiterRun(attribute);
    looseBefore = true;
  }
  // A closing run after punctuation (the text's, or another marker's) with a letter right behind
  // it, `**b.**c`, cannot close. An empty comment between them is punctuation to CommonMark and
  // nothing to a reader.
  // (Iterator algorithms rather than std::ranges: the WebAssembly build's library lacks them.)
  const bool opensAgain = std::any_of(
      std::begin(kAttributeOrder), std::end(kAttributeOrder), [this](host::Attribute a) {
        return wanted_.Has(a) &&
               std::none_of(open_.begin(), open_.end(),
                            [a](const Opened& marker) { return marker.attribute == a; });
      });
  const bool closesBeforeText =
      closedRun && !opensAgain && pending_.empty() && !SurelyPunctuation(next);
  if (closesBeforeText && (closed > 1 || MaybePunctuation(lastVisible_))) {
    out_.Write("<!-- -->");
    last = '\0';
  }
  if (!pending_.empty()) {
    last = '\0';
    looseBefore = true;
  }
  out_.Write(pending_);
  pending_.clear();
  for (const host::Attribute attribute : kAttributeOrder) {
    const bool isOpen = std::any_of(open_.begin(), open_.end(), [attribute](const Opened& marker) {
      return marker.attribute == attribute;
    });
    if (!wanted_.Has(attribute) || isOpen) continue;
    const std::string_view marker = OpenMarker(attribute);
    // A run like `a**(` cannot open: a letter before and punctuation after.
    const bool asHtml = IsDelimiterRun(attribute) &&
                        (marker.front() == last || (!looseBefore && MaybePunctuation(next)));
    out_.Write(asHtml ? HtmlOpenTag(attribute) : marker);
    open_.push_back({attribute, asHtml});
    last = '\0';
    looseBefore = true;
  }
  markersMatch_ = true;
}

bool MarkdownRenderer::NeedsEscape(char32_t c) const {
  if (c >= 0x80) return false;
  const char a = static_cast<char>(c);
  if (kAlwaysEscaped.find(a) != std::string_view::npos) return true;
  switch (line_) {
    case LineState::kStart:
      return kEscapedAtLineStart.find(a) != std::string_view::npos;
    case LineState::kDigits:
      // "1." or "1)" first on a line would start an ordered list.
      return a == '.' || a == ')';
    case LineState::kBody:
      break;
  }
  return false;
}

void MarkdownRenderer::Advance(char32_t c) {
  lastVisible_ = c;
  if (line_ == LineState::kStart) {
    line_ = IsDigit(c) ? LineState::kDigits : LineState::kBody;
  } else if (line_ == LineState::kDigits && !IsDigit(c)) {
    line_ = LineState::kBody;
  }
}

void MarkdownRenderer::EndBlock() {
  pending_.clear();
  line_ = LineState::kStart;
  lastVisible_ = 0;
  if (!blockOpen_) return;
  while (!open_.empty()) CloseInnermost();
  markersMatch_ = false;
  out_.Put('\n');
  blockOpen_ = false;
  out_.Flush();
}

}  // namespace jw::convert
