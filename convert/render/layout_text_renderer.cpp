#include "convert/render/layout_text_renderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "convert/render/field_text.h"
#include "convert/render/font_family.h"
#include "convert/render/plain_text_special.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

constexpr double kDefaultPitch = 10;  // characters per inch: pica, the typewriter's own
constexpr std::int32_t kTwipsPerInch = 1440;
constexpr std::int32_t kFallbackTabInterval = 720;

// The pitch of the font of this name, in characters per inch; a proportional face or one of no
// known pitch is set at pica.
double CharactersPerInchOf(std::string_view fontName) {
  return CharactersPerInch(fontName).value_or(kDefaultPitch);
}

}  // namespace

LayoutTextRenderer::LayoutTextRenderer(std::ostream& out, const RenderOptions& options)
    : DecodingRenderer(options.codePage),
      out_(out, run_),
      page_(options.page.value_or(PageLayout{})),
      givenWidth_(options.wrapWidth),
      fields_(options) {}

void LayoutTextRenderer::FontEntry(const host::FontInfo& font) {
  const double pitch = CharactersPerInchOf(ToUtf8(FontName(font)));
  // A pitch that cannot be one (none, or too fine to print) leaves the default.
  if (pitch > 0 && pitch <= 100 && pitch != kDefaultPitch) {
    pitches_[font.number] = pitch;
  } else {
    pitches_.erase(font.number);
  }
}

std::uint32_t LayoutTextRenderer::Columns(std::int64_t twips) const {
  if (twips <= 0) return 0;
  const double columns = std::round(static_cast<double>(twips) * pitch_ / kTwipsPerInch);
  // Past any line: a hostile position cannot make a line of billions of columns.
  return static_cast<std::uint32_t>(std::min(columns, 1e9));
}

// Indents past the width would leave no room for text (and a hostile one would write millions of
// spaces a line): they are cut to it.
void LayoutTextRenderer::SetUpParagraph() {
  const auto pitch = pitches_.find(font_);
  pitch_ = pitch != pitches_.end() ? pitch->second : kDefaultPitch;
  width_ = givenWidth_ > 0
               ? givenWidth_
               : std::max<std::uint32_t>(
                     1, Columns(std::int64_t{page_.width} - page_.leftMargin - page_.rightMargin));
  const ParagraphFormat& format = format_.format();
  leftIndent_ = std::min(Columns(format.left), width_ - 1);
  firstIndent_ = std::min(Columns(format.firstLine), width_ - 1);
  rightIndent_ = std::min(Columns(format.right), width_ - 1);
  alignment_ = format.alignment;
  stops_.clear();
  for (const host::TabStop& tab : format.tabs) {
    Stop stop;
    stop.type = tab.type;
    stop.column = Columns(tab.position);
    if (tab.alignChar > 0 && tab.alignChar < 0x100)
      stop.alignChar = Decode(static_cast<std::uint8_t>(tab.alignChar));
    if (tab.leader > ' ' && tab.leader < 0x100) {
      const char32_t leader = Decode(static_cast<std::uint8_t>(tab.leader));
      if (!IsControl(leader)) stop.leader = leader;
    }
    // A type this host does not know aligns as a left stop.
    if (stop.type < host::TabType::kLeft || stop.type > host::TabType::kDecimal)
      stop.type = host::TabType::kLeft;
    stops_.push_back(stop);
  }
}

std::uint32_t LayoutTextRenderer::LineEnd() const {
  return std::max(width_ - rightIndent_, LineIndent() + 1);
}

std::optional<LayoutTextRenderer::Stop> LayoutTextRenderer::StopAfter(std::uint32_t column) const {
  for (const Stop& stop : stops_) {
    if (stop.column > column) {
      if (stop.column >= width_) return std::nullopt;
      return stop;
    }
  }
  const std::int64_t interval =
      page_.defaultTabInterval > 0 ? page_.defaultTabInterval : kFallbackTabInterval;
  // The multiple of the interval nearest the column, then the first one past it on the grid.
  auto multiple = static_cast<std::int64_t>(column / pitch_ * kTwipsPerInch / interval);
  while (Columns(multiple * interval) <= column) ++multiple;
  Stop stop;
  stop.column = Columns(multiple * interval);
  if (stop.column >= width_) return std::nullopt;
  return stop;
}

std::uint32_t LayoutTextRenderer::SegmentStart(std::uint32_t columns,
                                               std::optional<std::uint32_t> alignAt) const {
  const Stop& stop = segment_.stop;
  std::int64_t start = stop.column;
  switch (stop.type) {
    case host::TabType::kLeft:
      break;
    case host::TabType::kRight:
      start -= columns;
      break;
    case host::TabType::kCentre:
      start -= columns / 2;
      break;
    case host::TabType::kDecimal:
      start -= alignAt.value_or(columns);
      break;
  }
  return static_cast<std::uint32_t>(std::max<std::int64_t>(start, lineColumns_));
}

void LayoutTextRenderer::StartLine() {
  if (lineStarted_) return;
  if (!gridSetUp_) SetUpParagraph();
  gridSetUp_ = true;
  lineStarted_ = true;
  lineHasText_ = false;
  const std::uint32_t indent = LineIndent();
  line_.assign(indent, ' ');
  lineColumns_ = indent;
  segment_ = Segment{};
  segment_.stop.column = indent;
}

void LayoutTextRenderer::AppendToWord(char32_t c) {
  if (!wordAlignAt_ && segment_.stop.type == host::TabType::kDecimal &&
      c == segment_.stop.alignChar)
    wordAlignAt_ = wordColumns_;
  AppendUtf8(word_, c);
  ++wordColumns_;
  if (wordColumns_ >= kLongestWord) EndWord();
}

void LayoutTextRenderer::EndWord() {
  if (word_.empty()) return;
  StartLine();
  // Spaces that start a line are kept as far as the line goes, as on a typewriter; past that
  // they would be where the line breaks.
  if (!lineHasText_) spaces_ = std::min(spaces_, LineEnd() - LineIndent() - 1);
  const std::uint32_t columns = segment_.columns + spaces_ + wordColumns_;
  std::optional<std::uint32_t> alignAt = segment_.alignAt;
  if (!alignAt && wordAlignAt_) alignAt = segment_.columns + spaces_ + *wordAlignAt_;
  if (lineHasText_ && SegmentStart(columns, alignAt) + columns > LineEnd()) {
    // The word, and what follows it up to the next tab, go on from the left indent.
    EmitLine();
    StartLine();
    alignAt.reset();
  }
  segment_.text.append(spaces_, ' ');
  segment_.columns += spaces_;
  segment_.alignAt = alignAt;
  segment_.text += word_;
  segment_.columns += wordColumns_;
  spaces_ = 0;
  lineHasText_ = true;
  word_.clear();
  wordColumns_ = 0;
  wordAlignAt_.reset();
}

void LayoutTextRenderer::PlaceSegment() {
  const std::uint32_t start = SegmentStart(segment_.columns, segment_.alignAt);
  if (start > lineColumns_) {
    const std::uint32_t gap = start - lineColumns_;
    if (segment_.stop.leader == 0) {
      line_.append(gap, ' ');
    } else {
      for (std::uint32_t i = 0; i < gap; ++i) AppendUtf8(line_, segment_.stop.leader);
    }
  }
  line_ += segment_.text;
  lineColumns_ = start + segment_.columns;
  // What follows, until a tab, goes on right after it.
  segment_ = Segment{};
  segment_.stop.column = lineColumns_;
}

void LayoutTextRenderer::Tab() {
  EndWord();
  StartLine();
  // Spaces before a tab move it on, as far as the line goes: past that they are a line's end.
  const std::uint32_t end = SegmentStart(segment_.columns, segment_.alignAt) + segment_.columns;
  const std::uint32_t spaces = std::min(spaces_, width_ > end ? width_ - end : 0);
  segment_.text.append(spaces, ' ');
  segment_.columns += spaces;
  spaces_ = 0;
  PlaceSegment();
  lineHasText_ = true;
  const std::optional<Stop> stop = StopAfter(lineColumns_);
  if (!stop) {
    spaces_ = 1;
    return;
  }
  segment_.stop = *stop;
}

void LayoutTextRenderer::BeginOutput() {
  for (; pendingEmptyLines_ > 0; --pendingEmptyLines_) out_.Put('\n');
}

void LayoutTextRenderer::EmitLine() {
  StartLine();
  PlaceSegment();
  while (!line_.empty() && line_.back() == ' ') {
    line_.pop_back();
    --lineColumns_;
  }
  const std::uint32_t indent = LineIndent();
  if (lineColumns_ > indent &&
      (alignment_ == host::Alignment::kCentre || alignment_ == host::Alignment::kRight)) {
    const std::uint32_t room = LineEnd() - indent;
    const std::uint32_t used = lineColumns_ - indent;
    if (used < room) {
      const std::uint32_t free = room - used;
      line_.insert(indent, alignment_ == host::Alignment::kCentre ? free / 2 : free, ' ');
    }
  }
  BeginOutput();
  line_ += '\n';
  out_.Write(line_);
  line_.clear();
  lineStarted_ = false;
  lineHasText_ = false;
  firstLine_ = false;
  written_ = Written::kLine;
  spaces_ = 0;
}

void LayoutTextRenderer::WriteSpecial(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      Tab();
      break;
    case host::Special::kLineBreak:
      EndWord();
      EmitLine();
      break;
    case host::Special::kPageBreak:
      EndWord();
      if (lineHasText_) EmitLine();
      lineStarted_ = false;
      spaces_ = 0;
      BeginOutput();
      out_.Write("\f\n");
      written_ = Written::kPageBreak;
      break;
    default:
      if (IsField(special)) {
        for (const char32_t c : FromUtf8(fields_.Text(special))) AppendToWord(c);
      } else if (const char32_t c = PlainTextCharacter(special); c != 0) {
        AppendToWord(c);
      }
      break;
  }
}

// A paragraph that ends after a line break ends with an empty line, as in TextRenderer; one that
// ends after a page break has its form feed's line.
void LayoutTextRenderer::EndParagraph() {
  EndWord();
  if (lineHasText_ || written_ == Written::kLine) {
    EmitLine();
  } else if (written_ == Written::kNothing) {
    ++pendingEmptyLines_;
  }
  lineStarted_ = false;
  lineHasText_ = false;
  firstLine_ = true;
  gridSetUp_ = false;
  written_ = Written::kNothing;
  spaces_ = 0;
  out_.Flush();
}

void LayoutTextRenderer::DoFinish() {
  EndWord();
  if (lineHasText_) EmitLine();
  out_.Flush();
}

}  // namespace jw::convert
