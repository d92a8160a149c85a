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
// write nothing; fields are the text of plain text (the date, or a placeholder escaped, `\[date\]`,
// so that it stays text).
//
// Lines typed as the rows of a table (tab_rows.h) are a GFM pipe table, its alignments in the
// delimiter row. Emphasis is closed at the end of every cell. Any other tab stays a tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "convert/render/char_format.h"
#include "convert/render/decoding_renderer.h"
#include "convert/render/field_text.h"
#include "convert/render/output.h"
#include "convert/render/renderer.h"
#include "convert/render/tab_rows.h"

namespace jw::convert {

class MarkdownRenderer final : public DecodingRenderer<MarkdownRenderer> {
 public:
  MarkdownRenderer(std::ostream& out, const RenderOptions& options);
  MarkdownRenderer(const MarkdownRenderer&) = delete;
  MarkdownRenderer& operator=(const MarkdownRenderer&) = delete;
  ~MarkdownRenderer() override;

  void AttributeChanged(host::Attribute attribute, bool on) override {
    if (runStart_ != nullptr) CollectRun(0);
    PlayAttribute(attribute, on);
  }
  void BeginTabStops() override { stops_.clear(); }
  void TabStopDefined(const host::TabStop& stop) override { stops_.push_back(stop); }

 private:
  friend DecodingRenderer<MarkdownRenderer>;
  // Where the next visible character falls, for the characters that start a block construct
  // only there ("# ", "- ", "1. ", a setext underline).
  enum class LineState { kStart, kDigits, kBody };

  // The driver's events and the replayed ones differ in one thing: before a driver's event, what
  // the character run wrote since the renderer opened it is taken in (CollectRun).
  void WriteCharacter(char32_t c) {
    if (runStart_ != nullptr) CollectRun(1);
    PlayCharacter(c);
  }
  void DropControl() {
    if (runStart_ != nullptr) CollectRun(1);
  }
  void PlayCharacter(char32_t c) {
    if (hold_ != Hold::kNone && Held({HeldEvent::kCharacter, c, false})) return;
    if (c == ' ' || c == 0x00A0) {
      Whitespace(c);
    } else {
      Visible(c);
    }
  }
  void WriteSpecial(host::Special special);
  void PlaySpecial(host::Special special);
  void PlayAttribute(host::Attribute attribute, bool on);
  void DoFinish() override;
  void EndParagraph() override;
  void Whitespace(char32_t c);
  void Visible(char32_t c);
  // Whether the character run may take a character after text in the body of a line, with the
  // markers as wanted: one that is written as it is, or whitespace, which CollectRun takes back
  // into the whitespace held back when it ends the run.
  static bool TakenByRun(char32_t c);
  void OpenRun();
  void CloseRun();
  // `counted`: the characters of the event that ends the run, already in run_.characters.
  void CollectRun(std::uint64_t counted);
  void LineBreak();
  void EndBlock();
  void Reconcile(char32_t next);  // `next`: the first character to be written after the markers
  bool NeedsEscape(char32_t c) const;
  void Advance(char32_t c);
  void CloseInnermost();

  // A line is held back, as its events, while it may be a row of a table (see tab_rows.h): until
  // its line, page or paragraph break, or until it grows past TabRows::kLongestRow events. Rows
  // are held until the table ends.
  //
  // Most lines follow no row and hold no tab: such a line is written as it comes (kWritten), with
  // its events noted and the buffer kept, so that the rare one that ends with tabs can be taken
  // back and held after all. Its characters taken by the run are noted as the span of the buffer
  // they fill (kText).
  enum class Hold : std::uint8_t { kNone, kEvents, kWritten };
  using Events = HeldEvents;
  struct HeldLine {
    std::vector<HeldEvent> events;
    std::size_t tabs = 0;
  };
  // What the buffer may hold at the start of a line before it is handed on.
  static constexpr std::size_t kFlushAtLineStart = 8 * 1024;
  // Holds or notes the event; true when it is held (or written by a replay), not to be written.
  bool Held(const HeldEvent& event);
  void HoldEvent(const HeldEvent& event);
  void Note(const HeldEvent& event);
  void NoteRun(const char* begin, const char* textEnd, const char* end, std::uint64_t characters);
  void BeginLine();
  void EndLine(LineEnd ending);
  void PlayLineEnd(LineEnd ending);
  void PageBreak();
  void StopHolding();   // writes what is held, and goes on writing as events come
  void TakeBackLine();  // kWritten to kEvents
  void ReplayEvent(const HeldEvent& event);
  void Replay(Events events);
  void AddRow(LineEnd ending);
  void EndTable();  // writes the rows held, as a table or as lines
  void WriteRow(Events row, std::size_t skipped, std::size_t columns);
  void WriteDelimiterRow(std::size_t skipped, std::size_t columns);

  Output out_;
  FieldText fields_;
  // Where the run began to write, while the renderer has it open; null otherwise.
  char* runStart_ = nullptr;
  std::uint64_t runCharacters_ = 0;  // run_.characters when it was opened
  // What the text written so far depends on, saved at the start of a line written as it comes,
  // to be set back if it is taken back.
  struct State {
    AttributeSet wanted;  // attributes in force in the document
    struct Opened {
      host::Attribute attribute;
      bool asHtml;  // written as an HTML tag, where the Markdown marker would run into another
    };
    std::vector<Opened> open;   // markers written and not closed, innermost last
    bool markersMatch = false;  // open is what wanted asks for, as Reconcile left it
    std::string pending;        // whitespace and breaks held back, as Markdown
    bool blockOpen = false;     // the current block has written something
    bool anyBlock = false;      // some block was written, so the next needs a blank line
    LineState line = LineState::kStart;
    char32_t lastVisible = 0;  // the last character written on this line; 0 at its start
  };
  using Opened = State::Opened;
  State s_;
  State saved_;
  std::size_t savedSize_ = 0;  // the bytes gathered in the buffer when saved_ was taken

  std::vector<host::TabStop> stops_;  // of the paragraph in progress
  Hold hold_ = Hold::kNone;           // how the line in progress is held in `held_`
  HeldLine held_;
  std::size_t heldCount_ = 0;  // the events of a kWritten line
  TabRows table_;
};

}  // namespace jw::convert
