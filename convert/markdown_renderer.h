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
// and punctuation (`a<strong>(b)</strong>`). Known gap: a marker closing after punctuation with a
// letter right behind it (`**b.**c`) stays as written. Whitespace and line breaks at the start of a
// line, and empty paragraphs, cannot be shown, and are dropped. Optional hyphens and fields write
// nothing, as in plain text.
#pragma once

#include <cstdint>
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

 private:
  friend DecodingRenderer<MarkdownRenderer>;
  // Where the next visible character falls, for the characters that start a block construct
  // only there ("# ", "- ", "1. ", a setext underline).
  enum class LineState { kStart, kDigits, kBody };

  void WriteCharacter(char32_t c) {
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
};

}  // namespace jw::convert
