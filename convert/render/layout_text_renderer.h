// Plain UTF-8 text laid out on a character grid, as a typewriter sets the page (jwconvert
// --layout): indents are spaces, tabs go to their stops' columns with the stops' leaders, and
// centred and right-aligned lines sit in the text width, so that a price list set on right and
// decimal stops lines up in any fixed-width font.
//
// A paragraph's grid is the pitch of the font in force where it starts (characters per inch; ten
// when the font is not known): a position t twips from the left margin is column t * pitch / 1440,
// rounded. The text width is the page's width between its margins in those columns, or the width
// given (RenderOptions::wrapWidth). Lines are wrapped there as a word processor wraps them: words
// move whole to the next line, which starts at the left indent (the first line of a paragraph at
// its first-line indent), the right indent narrows every line, and spaces where a line is broken
// are dropped. A line break starts a new line of the same paragraph; a page break ends the line
// and writes a form feed on a line of its own.
//
// A tab goes to the first of the paragraph's stops past the text before it, and past the last one
// to the next multiple of the page's default tab interval. Text after a left stop starts there,
// after a right stop ends there, after a centre stop is centred on it, and after a decimal stop has
// its alignment character there (or, without one, ends there). Text that would reach back over
// what comes before the tab starts right after it instead. The gap a tab leaves is filled with its
// stop's leader, or spaces. A tab that finds no stop inside the text width is a space.
//
// Justified paragraphs are set flush left: spreading their spaces would gain nothing on a grid.
// A centred or right-aligned line is placed between its indent and the right indent as it was
// laid out, tabs and all. Everything else is as in TextRenderer: empty paragraphs are empty lines
// (except at the end), fields are their text (see FieldText), optional hyphens write nothing;
// spaces at the end of a line are dropped. Each code point is one column. One line is held at a
// time and a word longer than kLongestWord columns, which no text has, is cut, so memory stays
// flat.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/render/decoding_renderer.h"
#include "convert/render/field_text.h"
#include "convert/render/output.h"
#include "convert/render/page_layout.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class LayoutTextRenderer final : public DecodingRenderer<LayoutTextRenderer> {
 public:
  LayoutTextRenderer(std::ostream& out, const RenderOptions& options);

  void FontEntry(const host::FontInfo& font) override;
  void Font(std::uint16_t fontNumber) override { font_ = fontNumber; }
  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override {
    format_.Indents(left, right, firstLine);
  }
  void AlignmentChanged(host::Alignment alignment) override { format_.Alignment(alignment); }
  void BeginTabStops() override { format_.BeginTabStops(); }
  void TabStopDefined(const host::TabStop& stop) override { format_.TabStop(stop); }

  static constexpr std::size_t kLongestWord = 4096;

 private:
  friend DecodingRenderer<LayoutTextRenderer>;
  void WriteCharacter(char32_t c) {
    if (c == ' ') {
      EndWord();
      ++spaces_;
      return;
    }
    AppendToWord(c);
  }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void EndParagraph() override;

  // A tab stop on the paragraph's grid.
  struct Stop {
    host::TabType type = host::TabType::kLeft;
    std::uint32_t column = 0;
    char32_t alignChar = U'.';  // for a decimal stop
    char32_t leader = 0;        // 0: spaces
  };
  // The text since the line's last tab (or since its start), placed once it is complete, since
  // where it starts depends on how much of it there is.
  struct Segment {
    Stop stop;  // a left stop at the line's indent for the text before any tab
    std::string text;
    std::uint32_t columns = 0;
    std::optional<std::uint32_t> alignAt;  // the column of the decimal stop's character in it
  };

  void SetUpParagraph();  // the grid of the paragraph whose first line starts
  std::uint32_t Columns(std::int64_t twips) const;
  std::optional<Stop> StopAfter(std::uint32_t column) const;
  std::uint32_t SegmentStart(std::uint32_t columns, std::optional<std::uint32_t> alignAt) const;
  std::uint32_t LineIndent() const { return firstLine_ ? firstIndent_ : leftIndent_; }
  std::uint32_t LineEnd() const;  // the column a line may not pass

  void AppendToWord(char32_t c);
  void EndWord();  // places the word on this line or the next
  void Tab();
  void StartLine();
  void PlaceSegment();
  void EmitLine();  // places what is pending and writes the line and its newline
  void BeginOutput();

  Output out_;
  PageLayout page_;
  unsigned givenWidth_;  // columns; 0: the page's text width
  FieldText fields_;     // what a date or page-number field shows

  // What the events say of fonts and paragraphs.
  std::unordered_map<std::uint16_t, double> pitches_;  // fonts whose pitch is not the default
  std::uint16_t font_ = 0;
  ParagraphFormatCollector format_;

  // The grid of the paragraph in progress, set up when its first line starts.
  double pitch_ = 10;        // characters per inch
  std::uint32_t width_ = 1;  // the text width, in columns
  std::uint32_t leftIndent_ = 0;
  std::uint32_t rightIndent_ = 0;
  std::uint32_t firstIndent_ = 0;
  host::Alignment alignment_ = host::Alignment::kLeft;
  std::vector<Stop> stops_;

  std::string line_;  // UTF-8: the line up to its segment (indent, text, the gaps of tabs)
  std::uint32_t lineColumns_ = 0;
  bool lineStarted_ = false;  // line_ holds this line's indent
  bool lineHasText_ = false;  // a word or a tab is on the line
  bool firstLine_ = true;     // the next line started is its paragraph's first
  bool gridSetUp_ = false;    // the grid above is the paragraph's in progress
  // What the paragraph in progress wrote last, for what its end writes.
  enum class Written : std::uint8_t { kNothing, kLine, kPageBreak };
  Written written_ = Written::kNothing;
  Segment segment_;
  std::string word_;
  std::uint32_t wordColumns_ = 0;
  std::optional<std::uint32_t> wordAlignAt_;  // the column of the decimal character in the word
  std::uint32_t spaces_ = 0;                  // between the segment and the word
  std::uint64_t pendingEmptyLines_ = 0;  // empty paragraphs not yet written, in case none follows
};

}  // namespace jw::convert
