// Renderers: event sinks that write a document in one output format as its events arrive.
// Each keeps at most the state of the paragraph in progress (plus the font table, and for ODT the
// distinct formats used), so memory stays flat for any document length. The packaged formats
// (DOCX, ODT) stream their long parts through temporary files and write the package to the
// stream in Finish().
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "convert/render/codepage.h"
#include "convert/render/format_registry.h"
#include "convert/render/page_layout.h"
#include "host/event_sink.h"

namespace jw::convert {

// How date and page-number fields are written where the format can hold a live field: live (the
// reader fills them in) or as the placeholders the other formats write, for archives that must not
// show the day of reading as the letter's date.
enum class FieldStyle { kLive, kText };

struct RenderOptions {
  CodePage codePage = CodePage::Of(437);  // how Character bytes and font names are read
  std::string title;                      // HTML <title>; "Document" when empty
  // The page of the DOCX and ODT packages; unset: the format's own defaults.
  std::optional<PageLayout> page;
  FieldStyle fields = FieldStyle::kLive;
  // Text: paragraphs wrapped at this many columns (WrappedTextRenderer); 0 one line each.
  unsigned wrapWidth = 0;
  // Text: paragraphs laid out on a character grid (LayoutTextRenderer), wrapped at wrapWidth
  // columns or, when it is 0, at the page's text width.
  bool layout = false;
  // Set: the DOCX and ODT packages carry a metadata part naming this program (and the title).
  std::string generator;
};

struct RenderStats {
  std::uint64_t characters = 0;  // Character events: the document's text bytes
  std::uint64_t paragraphs = 0;  // paragraph breaks, plus a last paragraph left open with content
  std::uint64_t pageBreaks = 0;  // page-break special characters
};

class Renderer : public host::EventSink {
 public:
  RenderStats Stats() const { return {run_.characters, stats_.paragraphs, stats_.pageBreaks}; }

  host::CharacterRun* Run() final { return run_.spellings != nullptr ? &run_ : nullptr; }

  // Completes the output (closes what is open) for a document whose events stopped short of
  // Break(kEndOfDocument), e.g. after a read error. Break(kEndOfDocument) calls it; later calls
  // do nothing.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    if (paragraphHasContent_) ++stats_.paragraphs;
    paragraphHasContent_ = false;
    DoFinish();
  }

  // The end of the document finishes the output; a paragraph break is counted and handed to
  // EndParagraph. The trace, which writes every break as it comes, handles breaks itself.
  void Break(host::BreakKind kind) override {
    if (kind == host::BreakKind::kEndOfDocument) {
      Finish();
      return;
    }
    if (kind != host::BreakKind::kParagraph) return;
    CountParagraphBreak();
    EndParagraph();
  }

 protected:
  virtual void DoFinish() = 0;
  virtual void EndParagraph() {}

  // Renderers call these from their event handlers so that every format counts alike.
  void CountCharacter() {
    ++run_.characters;
    paragraphHasContent_ = true;
  }
  void CountSpecial(host::Special special) {
    if (special == host::Special::kPageBreak) ++stats_.pageBreaks;
    paragraphHasContent_ = true;
  }
  void CountParagraphBreak() {
    ++stats_.paragraphs;
    paragraphHasContent_ = false;
  }
  bool finished() const { return finished_; }

  // The plain characters the driver may append for this renderer; a renderer that sets
  // `spellings` points `next` and `end` at its buffer and opens the run when its state allows.
  host::CharacterRun run_;

 private:
  RenderStats stats_;  // its characters are counted in run_
  bool paragraphHasContent_ = false;
  bool finished_ = false;
};

}  // namespace jw::convert
