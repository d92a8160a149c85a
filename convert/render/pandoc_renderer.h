// Pandoc's JSON document model, in the form of pandoc-types 1.22 (Debian 12's pandoc), for
// `pandoc -f json` to write EPUB, LaTeX, DocBook and the rest from.
//
// Each paragraph is a Div of class "paragraph" whose "align" attribute is its alignment (left,
// right, center, justify), with a "style" attribute of its CSS text-align where it is not left,
// holding a Para. Bold, italic, underline, strike-through, super- and subscript are Strong, Emph,
// Underline, Strikeout, Superscript and Subscript, nested in one order and closed and opened again
// where the text's attributes change; words are Str and each run of spaces one Space; the no-break
// space and hyphen are characters of their Str. A line break is a LineBreak, except at the end of a
// paragraph, where it would show nothing. A page break ends the paragraph and is an empty-looking
// Div of class "page-break" holding the raw page breaks of DOCX and LaTeX; the paragraph goes on in
// a Div of its own after it. Tabs are Space, except in lines typed as the rows of a table
// (tab_rows.h), which are a Table with the columns' alignments, its first row the head and a cell's
// content a Plain. Fields are a Span of class "field-date" or "field-page" holding the text that
// plain text shows (FieldText). Optional hyphens write nothing. Empty paragraphs (and those of line
// breaks alone) are empty Paras, except at the end of the document. The document's title is the
// meta's "title", and its file's date, as its fields show it by default, the meta's "date".
//
// Written as events come: a paragraph is out when its break has come, and only a line that may be
// a table row, and the rows of a table, are held back as events. The driver appends the
// characters of a word itself (the character run): to the output, or in a line held, to a buffer
// of the line's own, whose text is then held as one event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "convert/render/char_format.h"
#include "convert/render/decoding_renderer.h"
#include "convert/render/field_text.h"
#include "convert/render/output.h"
#include "convert/render/renderer.h"
#include "convert/render/tab_rows.h"

namespace jw::convert {

class PandocRenderer final : public DecodingRenderer<PandocRenderer> {
 public:
  PandocRenderer(std::ostream& out, const RenderOptions& options);
  PandocRenderer(const PandocRenderer&) = delete;
  PandocRenderer& operator=(const PandocRenderer&) = delete;
  ~PandocRenderer() override;

  void AttributeChanged(host::Attribute attribute, bool on) override {
    if (Held({HeldEvent::kAttribute, static_cast<char32_t>(attribute), on}, 0)) return;
    wanted_.Set(attribute, on);
  }
  void AlignmentChanged(host::Alignment alignment) override { alignment_ = alignment; }
  void BeginTabStops() override { stops_.clear(); }
  void TabStopDefined(const host::TabStop& stop) override;

 private:
  friend DecodingRenderer<PandocRenderer>;
  void WriteCharacter(char32_t c) {
    if (Held({HeldEvent::kCharacter, c, false}, 1)) return;
    PlayCharacter(c);
  }
  void DropControl() {
    if (!holding_) return;
    CollectRun(1);
    run_.Open();
  }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void EndParagraph() override;

  // Holding the line in progress while it may be a row. While it is held, the character run
  // writes into heldText_, spelled as in a Str, and what it wrote is held as kText events.
  // `counted`: the characters of the event, already in run_.characters.
  bool Held(const HeldEvent& event, std::uint64_t counted);
  void CollectRun(std::uint64_t counted);
  void RunIntoHeldText();
  void RunIntoOutput();
  // The line's events with its held text as characters, for a row: its cells are split at tabs.
  std::vector<HeldEvent> RowEvents() const;
  void BeginLine();
  void StopHolding();
  void EndLine(LineEnd ending);
  void AddRow(LineEnd ending);
  void EndTable();
  void Replay(HeldEvents events);
  void ReplayEvent(const HeldEvent& event);

  // Writing.
  void PlayCharacter(char32_t c);
  void PlaySpecial(host::Special special);
  void PlayLineEnd(LineEnd ending);
  void Element(std::string_view json);      // one element of the array open
  void OpenArray(std::string_view json);    // an element whose last array stays open
  void CloseArrays(std::string_view json);  // closes what OpenArray left open
  void BeginInline();  // the block open, the attributes as wanted, line breaks written
  void Reconcile();
  void CloseInline();  // the innermost of open_
  void OpenStr();
  void CloseStr();
  void Space();
  void Visible(char32_t c);
  void Field(host::Special field);
  void OpenBlock();
  void CloseBlock();
  void WriteEmptyParagraphs();
  void PageBreak();
  void WriteTable(const TabRows::Shape& shape);
  void WriteRow(HeldEvents row, std::size_t skipped, std::size_t columns);

  Output out_;
  FieldText fields_;
  host::Alignment alignment_ = host::Alignment::kLeft;  // of the paragraph in progress
  std::vector<host::TabStop> stops_;                    // of the paragraph in progress
  // Whether a paragraph is empty: no special that shows since it began, and no character
  // (run_.characters, which counts those the run took, as it was when the paragraph began).
  bool paragraphSpecials_ = false;
  std::uint64_t paragraphCharacters_ = 0;

  bool holding_ = false;
  std::vector<HeldEvent> held_;  // the line in progress, while it may be a row
  std::size_t heldTabs_ = 0;
  std::size_t heldCount_ = 0;  // events and characters of the line held
  // Room for the longest line held, every character spelled at its longest.
  static constexpr std::size_t kHeldTextCapacity =
      (TabRows::kLongestRow + 2) * (host::CharacterRun::kMaxSpelling + 1);
  std::unique_ptr<char[]> heldText_;
  char* collected_ = nullptr;              // in heldText_: where what the run wrote is not yet held
  std::uint64_t collectedCharacters_ = 0;  // run_.characters there
  // The output's cursor, while the run writes into heldText_.
  char* outputNext_ = nullptr;
  char* outputLimit_ = nullptr;
  bool runInHeldText_ = false;
  TabRows table_;
  std::vector<host::Alignment> rowAlignments_;  // of the paragraph of each row in table_

  // The state of what is written.
  bool comma_ = false;  // the array open has an element: the next needs a comma
  host::Alignment blockAlignment_ = host::Alignment::kLeft;  // of the next Div
  bool blockOpen_ = false;                                   // a paragraph's Div and Para
  bool inCell_ = false;                                      // a table cell's Plain
  bool strOpen_ = false;
  bool afterSpace_ = false;  // the last inline written is a Space
  std::size_t pendingBreaks_ = 0;
  std::size_t emptyParagraphs_ = 0;  // not yet written, in case none but empty ones follow
  AttributeSet wanted_;
  std::vector<host::Attribute> open_;  // inline elements open, innermost last
  std::uint8_t openBits_ = 0;          // of open_, as AttributeSet's bits
};

}  // namespace jw::convert
