// CommonMark (with the ~~strike-through~~ of GitHub's dialect): paragraphs as blocks separated by
// blank lines.
//
// Emphasis markers must touch text: `** bold**` is no emphasis. So whitespace is held back until
// the next visible character, markers that close are written before it and markers that open
// after it. Attributes are closed at the end of every block and reopened in the next while on.
// Line breaks are `<br>` and a newline (two trailing spaces would vanish in editors, and two
// breaks in a row would end the paragraph); a page break ends the block and writes a thematic
// break. A marker that would touch a closing one of the same character (`*b****c*`) is written as
// its HTML tag instead (`*b***<em>c</em>`), and so is one that could not open between a letter
// and punctuation (`a<strong>(b)</strong>`). A marker closing after punctuation with a letter right
// behind it, which could not close (`**b.**c`), is followed by an empty HTML comment
// (`**b.**<!-- -->c`), since its opening marker is already written. Whitespace and line breaks at
// the start of a line, and empty paragraphs, cannot be shown, and are dropped. Optional hyphens
// write nothing; fields are the placeholders of plain text, escaped (`\[date\]`) so they stay text.
//
// Two or more consecutive paragraphs that each hold tabs and no line break, with the same tab stops
// and the same number of tab-separated cells, are a GFM pipe table: the first is its header, and
// each column after the first is aligned as the tab stop before it (right and decimal stops to the
// right, centred ones centred). Emphasis is closed at the end of every cell. Any other tab stays a
// tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/char_format.h"
#include "convert/decoding_renderer.h"
#include "convert/output.h"
#include "convert/renderer.h"

namespace jw::convert {

class MarkdownRenderer final : public DecodingRenderer<MarkdownRenderer> {
 public:
  MarkdownRenderer(std::ostream& out, const RenderOptions& options);

  void AttributeChanged(host::Attribute attribute, bool on) override;
  void BeginTabStops() override { stops_.clear(); }
  void TabStopDefined(const host::TabStop& stop) override { stops_.push_back(stop); }

 private:
  friend DecodingRenderer<MarkdownRenderer>;
  // Where the next visible character falls, for the characters that start a block construct
  // only there ("# ", "- ", "1. ", a setext underline).
  enum class LineState { kStart, kDigits, kBody };

  void WriteCharacter(char32_t c) {
    if (holding_) {
      Hold({HeldEvent::kCharacter, c, false});
      return;
    }
    if (c == ' ' || c == 0x00A0) {
      Whitespace(c);
    } else {
      Visible(c);
    }
  }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void EndParagraph() override;
  void Whitespace(char32_t c);
  void Visible(char32_t c);
  // Whether a character written right after text in the body of a line changes nothing of the
  // state: no escape, no whitespace held back, no marker that could open or close by it.
  static bool WrittenAsItIs(char32_t c);
  void LineBreak();
  void EndBlock();
  void Reconcile(char32_t next);  // `next`: the first character to be written after the markers
  bool NeedsEscape(char32_t c) const;
  void Advance(char32_t c);
  void CloseInnermost();

  // A paragraph is held back, as its events, while it may be a row of a table: until it has a
  // line or page break or grows past kLongestRow events. Consecutive rows with the same tab stops
  // and cells become a GFM pipe table; anything else is written as it would have been.
  struct HeldEvent {
    enum Kind : std::uint8_t { kCharacter, kSpecial, kAttribute } kind;
    char32_t value;  // the character, the special's code, or the attribute's
    bool on;         // for an attribute
  };
  struct HeldParagraph {
    std::vector<HeldEvent> events;
    std::vector<host::TabStop> stops;
    std::size_t tabs = 0;
  };
  static constexpr std::size_t kLongestRow = 512;
  void Hold(const HeldEvent& event);
  void StopHolding();  // writes what is held, and goes on writing as events come
  void ReplayEvent(const HeldEvent& event);
  void Replay(const HeldParagraph& paragraph);
  void ReleasePendingRow();
  void EndHeldParagraph();
  void WriteRow(const HeldParagraph& row, bool first);
  void WriteDelimiterRow(const HeldParagraph& row);
  static bool SameShape(const HeldParagraph& a, const HeldParagraph& b);

  Output out_;
  AttributeSet wanted_;  // attributes in force in the document
  struct Opened {
    host::Attribute attribute;
    bool asHtml;  // written as an HTML tag, where the Markdown marker would run into another
  };
  std::vector<Opened> open_;   // markers written and not closed, innermost last
  bool markersMatch_ = false;  // open_ is what wanted_ asks for, as Reconcile left it
  std::string pending_;        // whitespace and breaks held back, as Markdown
  bool blockOpen_ = false;     // the current block has written something
  bool anyBlock_ = false;      // some block was written, so the next needs a blank line
  LineState line_ = LineState::kStart;
  char32_t lastVisible_ = 0;  // the last character written on this line; 0 at its start

  std::vector<host::TabStop> stops_;  // of the paragraph in progress
  bool holding_ = true;               // the paragraph in progress is held in `held_`
  HeldParagraph held_;
  std::optional<HeldParagraph> pendingRow_;  // a row that waits for a second one
  std::optional<HeldParagraph> tableShape_;  // the first row of the table being written
};

}  // namespace jw::convert
