// Plain UTF-8 text with paragraphs wrapped at a given number of columns (jwconvert --width), as
// fmt, antiword -w and pandoc --wrap do: words are moved whole to the next line, the first line of
// a paragraph starts at its first-line indent and the others at its left indent, and the right
// indent narrows the line. A word right after a tab stays on its line, so that the document's
// tab-aligned columns are not broken apart. Everything else is as in TextRenderer: tabs, line
// breaks and page breaks are kept, empty paragraphs are empty lines, fields are their text.
//
// Indents are counted in the columns of a 10-pitch typewriter (144 twips a column), the grid the
// documents' fixed-width fonts were set on. Spaces where a line is broken are dropped. A word
// wider than the line stays whole on a line of its own; only a word longer than kLongestWord
// columns, which no text has, is cut, so that memory stays flat.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "convert/render/decoding_renderer.h"
#include "convert/render/field_text.h"
#include "convert/render/output.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class WrappedTextRenderer final : public DecodingRenderer<WrappedTextRenderer> {
 public:
  // options.wrapWidth must be above 0.
  WrappedTextRenderer(std::ostream& out, const RenderOptions& options);

  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override;

  static constexpr std::int32_t kTwipsPerColumn = 144;
  static constexpr std::size_t kLongestWord = 4096;

 private:
  friend DecodingRenderer<WrappedTextRenderer>;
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

  void AppendToWord(char32_t c);
  void EndWord();    // places the word on this line or the next
  void StartLine();  // the indent of the line about to start
  void EmitLine();   // writes the line so far and its newline
  std::uint32_t LineWidth() const;

  Output out_;
  FieldText fields_;
  std::uint32_t width_;
  std::uint32_t leftIndent_ = 0;  // columns
  std::uint32_t rightIndent_ = 0;
  std::uint32_t firstIndent_ = 0;

  std::string line_;  // the line in progress, with its indent
  std::uint32_t lineColumns_ = 0;
  bool lineHasText_ = false;  // something but the indent is on the line
  bool lineStarted_ = false;  // line_ holds this line's indent
  bool firstLine_ = true;     // the next line started is the paragraph's first
  bool paragraphHasContent_ = false;
  std::string word_;
  std::uint32_t wordColumns_ = 0;
  std::uint32_t spaces_ = 0;             // between the line and the word
  bool afterTab_ = false;                // the line ends in a tab
  std::uint64_t pendingEmptyLines_ = 0;  // empty paragraphs not yet written, in case none follows
};

}  // namespace jw::convert
