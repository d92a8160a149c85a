// Renderers: event sinks that write a document in one output format as its events arrive.
// Each keeps at most the state of the paragraph in progress (plus the font table, and for ODT the
// distinct formats used), so memory stays flat for any document length. The packaged formats
// (DOCX, ODT) deflate their long part into the package on the stream as it is written, and add
// the parts known only at the end in Finish().
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "convert/render/codepage.h"
#include "convert/render/document_date.h"
#include "convert/render/field_style.h"
#include "convert/render/font_naming.h"
#include "convert/render/format_registry.h"
#include "convert/render/package_compression.h"
#include "convert/render/page_layout.h"
#include "host/event_sink.h"
#include "host/file_time.h"

namespace jw::convert {

class MarkupMemo;

// What an output says of itself besides the document's text. Where any of it is set, the DOCX
// and ODT packages carry a metadata part (with the title), HTML <meta> elements and RTF its \info.
struct Metadata {
  std::string generator;  // the program that wrote the output
  // When the document's file was last written (the date its fields show with FieldStyle::kFile);
  // none for a document that came from no file.
  std::optional<host::FileTime> modified;

  bool empty() const { return generator.empty() && !modified; }
};

struct RenderOptions {
  CodePage codePage = CodePage::Of(437);  // how Character bytes and font names are read
  std::string title;                      // HTML <title>; "Document" when empty
  // The page of the DOCX and ODT packages; unset: the format's own defaults.
  std::optional<PageLayout> page;
  FieldStyle fields = FieldStyle::kFile;
  // With FieldStyle::kFile: the strftime format a date field shows the date in (see
  // document_date.h; a format that gives no date text falls back to this default).
  std::string dateFormat = std::string(kDefaultDateFormat);
  // The font names of DOCX, ODT and RTF; HTML's font lists are right either way.
  FontNaming fonts = FontNaming::kModern;
  // Text: paragraphs wrapped at this many columns (WrappedTextRenderer); 0 one line each.
  unsigned wrapWidth = 0;
  // Text: paragraphs laid out on a character grid (LayoutTextRenderer), wrapped at wrapWidth
  // columns or, when it is 0, at the page's text width.
  bool layout = false;
  Metadata metadata;
  PackageCompression compression = PackageCompression::kFast;  // DOCX and ODT
  // Markup kept from the documents converted before, to be reused and added to (HTML, RTF);
  // none: the renderer keeps its own. Not owned; it outlives the renderer.
  MarkupMemo* memo = nullptr;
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
