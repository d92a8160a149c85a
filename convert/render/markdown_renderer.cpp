#include "convert/render/markdown_renderer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "convert/render/character_spellings.h"
#include "convert/render/field_text.h"
#include "convert/render/utf8.h"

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

using AsciiSet = std::array<bool, 0x80>;

constexpr AsciiSet MakeAsciiSet(std::string_view characters) {
  AsciiSet set{};
  for (const char c : characters) set[static_cast<unsigned char>(c)] = true;
  return set;
}

bool In(const AsciiSet& set, char32_t c) { return c < set.size() && set[c]; }

// Inline syntax anywhere in a line: emphasis, code, links, raw HTML, entities, tables.
constexpr AsciiSet kAlwaysEscaped = MakeAsciiSet("\\`*_[]<>|~&");
// Block syntax when first on a line: headings, list bullets, setext underlines.
constexpr AsciiSet kEscapedAtLineStart = MakeAsciiSet("#+-=");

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
    : DecodingRenderer(options.codePage), out_(out, run_), fields_(options) {
  run_.spellings = &SpellingsFor(options.codePage, [](char32_t c) {
    if (!TakenByRun(c)) return host::CharacterRun::Spelling{};
    char bytes[kMaxUtf8];
    return MakeSpelling(std::string_view(bytes, EncodeUtf8(bytes, c)));
  });
  BeginLine();
}

MarkdownRenderer::~MarkdownRenderer() {
  // A line still held when the document stops short is not written, however it is held.
  if (hold_ == Hold::kWritten) out_.Truncate(savedSize_);
  out_.Keep(false);
}

bool MarkdownRenderer::TakenByRun(char32_t c) { return !In(kAlwaysEscaped, c); }

void MarkdownRenderer::OpenRun() {
  run_.Open();
  runStart_ = run_.next;
  runCharacters_ = run_.characters;
}

void MarkdownRenderer::CloseRun() {
  run_.Close();
  runStart_ = nullptr;
}

// The run wrote its characters as Visible would have, but whitespace goes out only with what
// follows it: the whitespace the run ends with is taken back and held as if it had come as events.
// And the last character written decides whether a marker after it can open or close.
void MarkdownRenderer::CollectRun(std::uint64_t counted) {
  char* const begin = runStart_;
  char* const end = run_.next;
  runStart_ = nullptr;
  if (end == begin) return;
  char* textEnd = end;
  while (textEnd != begin) {
    if (textEnd[-1] == ' ') {
      --textEnd;
    } else if (textEnd - begin >= 2 && textEnd[-1] == '\xA0' && textEnd[-2] == '\xC2') {
      textEnd -= 2;  // a no-break space
    } else {
      break;
    }
  }
  if (hold_ == Hold::kWritten) {
    NoteRun(begin, textEnd, end, run_.characters - counted - runCharacters_);
  }
  if (textEnd != begin) {
    const char* last = textEnd - 1;
    while ((static_cast<unsigned char>(*last) & 0xC0) == 0x80) --last;
    s_.lastVisible = static_cast<unsigned char>(*last) < 0x80
                         ? static_cast<char32_t>(*last)
                         : FromUtf8(std::string_view(last, textEnd - last)).front();
  }
  if (textEnd != end) {
    s_.pending.append(textEnd, static_cast<std::size_t>(end - textEnd));  // it was empty
    run_.next = textEnd;
  }
}

void MarkdownRenderer::PlayAttribute(host::Attribute attribute, bool on) {
  if (hold_ != Hold::kNone && Held({HeldEvent::kAttribute, static_cast<char32_t>(attribute), on}))
    return;
  s_.wanted.Set(attribute, on);
  s_.markersMatch = false;
}

void MarkdownRenderer::WriteSpecial(host::Special special) {
  if (runStart_ != nullptr) CollectRun(0);
  PlaySpecial(special);
}

void MarkdownRenderer::PlaySpecial(host::Special special) {
  // Breaks end lines; they are never held, and so never replayed.
  if (special == host::Special::kLineBreak) return EndLine(LineEnd::kLineBreak);
  if (special == host::Special::kPageBreak) return EndLine(LineEnd::kPageBreak);
  if (hold_ != Hold::kNone) {
    if (special == host::Special::kTab) ++held_.tabs;
    if (Held({HeldEvent::kSpecial, static_cast<char32_t>(special), false})) return;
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
    case host::Special::kDateField:
    case host::Special::kPageNumberField:
      // Written as text, so the brackets are escaped and read as the placeholder, never a link.
      for (const char32_t c : FromUtf8(fields_.Text(special))) {
        if (c == ' ')
          Whitespace(c);
        else
          Visible(c);
      }
      break;
    case host::Special::kLineBreak:
    case host::Special::kPageBreak:
    case host::Special::kOptionalHyphen:
      break;
  }
}

void MarkdownRenderer::PageBreak() {
  EndBlock();
  if (s_.anyBlock) out_.Put('\n');
  out_.Write("---\n");
  s_.anyBlock = true;
}

void MarkdownRenderer::EndParagraph() {
  if (runStart_ != nullptr) CollectRun(0);
  EndLine(LineEnd::kParagraph);
}

void MarkdownRenderer::DoFinish() {
  if (runStart_ != nullptr) CollectRun(0);
  EndLine(LineEnd::kDocument);
  EndBlock();
  out_.Flush();
}

void MarkdownRenderer::BeginLine() {
  held_.events.clear();
  held_.tabs = 0;
  if (!table_.empty()) {
    // Whether it continues the table decides where it goes: held as events.
    hold_ = Hold::kEvents;
    return;
  }
  // Nothing before this line can be taken back any more: a paragraph of many lines does not
  // keep them all in the buffer.
  if (out_.Gathered().size() >= kFlushAtLineStart) out_.Flush();
  hold_ = Hold::kWritten;
  heldCount_ = 0;
  saved_ = s_;
  savedSize_ = out_.Gathered().size();
  out_.Keep(true);
}

void MarkdownRenderer::EndLine(LineEnd ending) {
  if (hold_ == Hold::kWritten) {
    if (held_.tabs == 0) {
      StopHolding();
    } else {
      TakeBackLine();
    }
  }
  if (hold_ == Hold::kEvents) {
    hold_ = Hold::kNone;
    if (held_.tabs > 0) {
      AddRow(ending);
    } else {
      EndTable();
      Replay(held_.events);
      PlayLineEnd(ending);
    }
  } else {
    PlayLineEnd(ending);
  }
  if (ending == LineEnd::kDocument) {
    EndTable();
    hold_ = Hold::kNone;
    return;
  }
  BeginLine();
}

void MarkdownRenderer::PlayLineEnd(LineEnd ending) {
  switch (ending) {
    case LineEnd::kLineBreak:
      LineBreak();
      break;
    case LineEnd::kParagraph:
      EndBlock();
      break;
    case LineEnd::kPageBreak:
      PageBreak();
      break;
    case LineEnd::kDocument:
      break;
  }
}

bool MarkdownRenderer::Held(const HeldEvent& event) {
  if (hold_ == Hold::kEvents) {
    HoldEvent(event);
    return true;
  }
  Note(event);
  return false;
}

void MarkdownRenderer::HoldEvent(const HeldEvent& event) {
  held_.events.push_back(event);
  if (held_.events.size() > TabRows::kLongestRow) StopHolding();
}

void MarkdownRenderer::Note(const HeldEvent& event) {
  held_.events.push_back(event);
  if (++heldCount_ > TabRows::kLongestRow) StopHolding();
}

// The characters of [begin, end) were each an event held; whitespace from textEnd on is taken
// back from the buffer, so it is noted as events.
void MarkdownRenderer::NoteRun(const char* begin, const char* textEnd, const char* end,
                               std::uint64_t characters) {
  if (textEnd != begin) {
    const auto offset = static_cast<char32_t>(begin - out_.Gathered().data());
    held_.events.push_back(
        {HeldEvent::kText, offset, false, static_cast<std::uint32_t>(textEnd - begin)});
  }
  for (const char* p = textEnd; p != end; ++p) {
    if (*p == ' ') held_.events.push_back({HeldEvent::kCharacter, U' ', false});
    if (*p == '\xA0') held_.events.push_back({HeldEvent::kCharacter, 0x00A0, false});
  }
  heldCount_ += characters;
  if (heldCount_ > TabRows::kLongestRow) StopHolding();
}

void MarkdownRenderer::StopHolding() {
  if (hold_ == Hold::kWritten) {
    // Written already: nothing is to be taken back any more.
    hold_ = Hold::kNone;
    out_.Keep(false);
    return;
  }
  hold_ = Hold::kNone;
  EndTable();
  Replay(held_.events);
  held_.events.clear();
}

// A line written as it came holds tabs: its text is taken back out of the buffer and the state
// set back to where it began, and it is held as events, as any row.
void MarkdownRenderer::TakeBackLine() {
  std::vector<HeldEvent> events;
  events.reserve(heldCount_);
  const std::string_view gathered = out_.Gathered();
  for (const HeldEvent& e : held_.events) {
    if (e.kind != HeldEvent::kText) {
      events.push_back(e);
      continue;
    }
    for (const char32_t c : FromUtf8(gathered.substr(e.value, e.size)))
      events.push_back({HeldEvent::kCharacter, c, false});
  }
  held_.events = std::move(events);
  out_.Truncate(savedSize_);
  out_.Keep(false);
  s_ = saved_;
  hold_ = Hold::kEvents;
}

void MarkdownRenderer::ReplayEvent(const HeldEvent& e) {
  switch (e.kind) {
    case HeldEvent::kCharacter:
      PlayCharacter(e.value);
      break;
    case HeldEvent::kSpecial:
      PlaySpecial(static_cast<host::Special>(e.value));
      break;
    case HeldEvent::kAttribute:
      PlayAttribute(static_cast<host::Attribute>(e.value), e.on);
      break;
    case HeldEvent::kText:
      break;  // only in a line written as it came, never replayed
  }
}

void MarkdownRenderer::Replay(Events events) {
  for (const HeldEvent& e : events) ReplayEvent(e);
  // A replay runs inside another event, which may leave output pending: the driver must not
  // append the characters that follow until the next character event has written it.
  CloseRun();
}

// The held line, which holds tabs, continues the table or begins another.
void MarkdownRenderer::AddRow(LineEnd ending) {
  if (!table_.Continues(stops_, held_.events.size())) EndTable();
  table_.Add(held_.events, held_.tabs, ending, stops_);
  if (TabRows::EndsAfter(ending)) EndTable();
}

void MarkdownRenderer::EndTable() {
  if (table_.empty()) return;
  const TabRows::Shape shape = table_.Measure();
  if (shape.table) {
    EndBlock();  // of the lines before the table
    if (s_.anyBlock) out_.Put('\n');
    s_.anyBlock = true;
    for (std::size_t i = 0; i < table_.size(); ++i) {
      WriteRow(table_.row(i).events, shape.skipped, shape.columns);
      if (i == 0) WriteDelimiterRow(shape.skipped, shape.columns);
    }
    // What follows the table starts a block of its own; a page break still writes its rule.
    PlayLineEnd(table_.row(table_.size() - 1).ending);
  } else {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      Replay(table_.row(i).events);
      PlayLineEnd(table_.row(i).ending);
    }
  }
  table_.Clear();
}

// One line of cells, the first `skipped` left out and padded to `columns`: the row's events with
// each tab a cell boundary, emphasis closed at every boundary and reopened in the next cell while
// it is on.
void MarkdownRenderer::WriteRow(Events row, std::size_t skipped, std::size_t columns) {
  std::size_t cell = 0;
  const auto endCell = [&] {
    while (!s_.open.empty()) CloseInnermost();
    s_.markersMatch = false;  // what is still on opens again in the next cell
    s_.pending.clear();
    if (cell >= skipped) out_.Write(" |");
    ++cell;
    s_.lastVisible = 0;
  };
  const auto beginCell = [&] {
    if (cell >= skipped) out_.Put(' ');
  };
  out_.Put('|');
  s_.blockOpen = true;
  // Within a cell no block syntax starts, and GFM trims the spaces around its text.
  s_.line = LineState::kBody;
  s_.lastVisible = 0;
  beginCell();
  for (const HeldEvent& e : row) {
    if (e.kind == HeldEvent::kSpecial &&
        static_cast<host::Special>(e.value) == host::Special::kTab) {
      endCell();
      beginCell();
      continue;
    }
    ReplayEvent(e);
  }
  endCell();
  for (; cell < columns; ++cell) {
    if (cell >= skipped) out_.Write("  |");
  }
  out_.Put('\n');
  CloseRun();  // as after a replay
  s_.blockOpen = false;
  s_.line = LineState::kStart;
  s_.lastVisible = 0;
}

void MarkdownRenderer::WriteDelimiterRow(std::size_t skipped, std::size_t columns) {
  out_.Put('|');
  for (std::size_t cell = skipped; cell < columns; ++cell) {
    switch (table_.AlignmentOf(cell)) {
      case ColumnAlignment::kRight:
        out_.Write(" ---: |");
        break;
      case ColumnAlignment::kCentre:
        out_.Write(" :---: |");
        break;
      case ColumnAlignment::kLeft:
        out_.Write(" --- |");
        break;
    }
  }
  out_.Put('\n');
}

void MarkdownRenderer::Whitespace(char32_t c) {
  // Leading spaces and tabs would indent the line into a code block; a no-break space does not.
  if (s_.line == LineState::kStart && c != 0x00A0) return;
  AppendUtf8(s_.pending, c);
  if (s_.line == LineState::kDigits) s_.line = LineState::kBody;
}

void MarkdownRenderer::LineBreak() {
  // A break before any text of the block has nothing to end.
  if (!s_.blockOpen) return;
  s_.pending += "<br>\n";
  s_.line = LineState::kStart;
  s_.lastVisible = 0;
}

void MarkdownRenderer::Visible(char32_t c) {
  if (!s_.blockOpen) {
    if (s_.anyBlock) out_.Put('\n');
    s_.blockOpen = true;
    s_.anyBlock = true;
  }
  const bool escape = NeedsEscape(c);
  Reconcile(escape ? U'\\' : c);
  if (escape) out_.Put('\\');
  out_.PutUtf8(c);
  Advance(c);
  // In the body of a line the state now lets the run write what needs no escape.
  if (s_.line == LineState::kBody) OpenRun();
}

void MarkdownRenderer::CloseInnermost() {
  const Opened& marker = s_.open.back();
  out_.Write(marker.asHtml ? HtmlCloseTag(marker.attribute) : CloseMarker(marker.attribute));
  s_.open.pop_back();
}

void MarkdownRenderer::Reconcile(char32_t next) {
  if (s_.markersMatch) {
    // Nothing to close and nothing to open: only the whitespace held back goes out.
    out_.Write(s_.pending);
    s_.pending.clear();
    return;
  }
  // Close from the innermost marker out to the outermost one no longer wanted; those inside it
  // that are still wanted are reopened below, so markers always nest.
  const std::uint8_t wanted = s_.wanted.Bits();
  std::size_t keep = 0;
  while (keep < s_.open.size() && (wanted & AttributeSet::BitOf(s_.open[keep].attribute)) != 0)
    ++keep;
  // What precedes an opening marker decides, with `next`, whether CommonMark lets it open.
  char last = '\0';  // the character just written, if it ends a Markdown closing marker
  bool looseBefore = s_.lastVisible == 0 || SurelyPunctuation(s_.lastVisible);
  std::size_t closed = 0;
  bool closedRun = false;  // the last thing written closes a delimiter run
  while (s_.open.size() > keep) {
    const bool asHtml = s_.open.back().asHtml;
    const host::Attribute attribute = s_.open.back().attribute;
    const std::string_view closer = CloseMarker(attribute);
    CloseInnermost();
    ++closed;
    last = asHtml ? '\0' : closer.back();
    closedRun = !asHtml && IsDelimiterRun(attribute);
    looseBefore = true;
  }
  std::uint8_t open = 0;
  for (const Opened& marker : s_.open) open |= AttributeSet::BitOf(marker.attribute);
  // A closing run after punctuation (the text's, or another marker's) with a letter right behind
  // it, `**b.**c`, cannot close. An empty comment between them is punctuation to CommonMark and
  // nothing to a reader.
  const bool opensAgain = (wanted & ~open) != 0;
  const bool closesBeforeText =
      closedRun && !opensAgain && s_.pending.empty() && !SurelyPunctuation(next);
  if (closesBeforeText && (closed > 1 || MaybePunctuation(s_.lastVisible))) {
    out_.Write("<!-- -->");
    last = '\0';
  }
  if (!s_.pending.empty()) {
    last = '\0';
    looseBefore = true;
    out_.Write(s_.pending);
    s_.pending.clear();
  }
  for (std::size_t i = 0; i < kAttributeOrder.size(); ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << i);
    if ((wanted & bit) == 0 || (open & bit) != 0) continue;
    const host::Attribute attribute = kAttributeOrder[i];
    const std::string_view marker = OpenMarker(attribute);
    // A run like `a**(` cannot open: a letter before and punctuation after.
    const bool asHtml = IsDelimiterRun(attribute) &&
                        (marker.front() == last || (!looseBefore && MaybePunctuation(next)));
    out_.Write(asHtml ? HtmlOpenTag(attribute) : marker);
    s_.open.push_back({attribute, asHtml});
    last = '\0';
    looseBefore = true;
  }
  s_.markersMatch = true;
}

bool MarkdownRenderer::NeedsEscape(char32_t c) const {
  if (In(kAlwaysEscaped, c)) return true;
  switch (s_.line) {
    case LineState::kStart:
      return In(kEscapedAtLineStart, c);
    case LineState::kDigits:
      // "1." or "1)" first on a line would start an ordered list.
      return c == '.' || c == ')';
    case LineState::kBody:
      break;
  }
  return false;
}

void MarkdownRenderer::Advance(char32_t c) {
  s_.lastVisible = c;
  if (s_.line == LineState::kStart) {
    s_.line = IsDigit(c) ? LineState::kDigits : LineState::kBody;
  } else if (s_.line == LineState::kDigits && !IsDigit(c)) {
    s_.line = LineState::kBody;
  }
}

void MarkdownRenderer::EndBlock() {
  s_.pending.clear();
  s_.line = LineState::kStart;
  s_.lastVisible = 0;
  if (!s_.blockOpen) return;
  while (!s_.open.empty()) CloseInnermost();
  s_.markersMatch = false;
  out_.Put('\n');
  s_.blockOpen = false;
  out_.Flush();
}

}  // namespace jw::convert
