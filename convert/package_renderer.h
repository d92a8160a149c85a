// The base of the packaged formats (DOCX, ODT): the package output, the font table, and the state
// of the paragraph and of the run (like-formatted text) in progress, kept here once. Derived writes
// its format's elements, in calls bound at compile time like those of DecodingRenderer:
//
//   StartParagraph()             the paragraph's start element and properties
//   StartRun(const CharFormat&)  whatever opens a run in that format
//   FlushText()                  the run's text held in `text_`, which it clears
//   EndRun(bool paragraphEnds)   the run's text not yet written, and its end
//
// The paragraph's own end element is written here. Derived befriends this class for the four.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "convert/char_format.h"
#include "convert/formatted_renderer.h"
#include "convert/package_fonts.h"
#include "convert/package_stream.h"
#include "convert/renderer.h"
#include "convert/utf8.h"
#include "convert/xml_writer.h"

namespace jw::convert {

template <typename Derived>
class PackageRenderer : public FormattedRenderer<Derived> {
 public:
  void FontEntry(const host::FontInfo& font) final {
    fonts_.Add(font.number, ToUtf8(this->FontName(font)));
  }

 protected:
  // Throws host::Error(kIo) when the temporary file cannot be created.
  PackageRenderer(std::ostream& out, const RenderOptions& options)
      : FormattedRenderer<Derived>(options.codePage), package_(out) {}

  // A paragraph break writes the paragraph, empty or not.
  void EndParagraph() override {
    OpenParagraph();
    CloseParagraph();
  }

  XmlWriter& body() { return package_.body(); }
  bool paragraphOpen() const { return paragraphOpen_; }

  void OpenParagraph() {
    if (paragraphOpen_) return;
    paragraphOpen_ = true;
    derived().StartParagraph();
  }
  void CloseParagraph() {
    if (!paragraphOpen_) return;
    CloseRun(/*paragraphEnds=*/true);
    body().End();
    paragraphOpen_ = false;
  }
  // A run in the wanted format; also opens the paragraph.
  void OpenRun() {
    OpenParagraph();
    if (run_ == this->wanted_) return;
    CloseRun();
    run_ = this->wanted_;
    derived().StartRun(*run_);
  }
  void CloseRun(bool paragraphEnds = false) {
    if (!run_) return;
    derived().EndRun(paragraphEnds);
    run_.reset();
  }
  // Text for the open run. It is written out in pieces of about kTextChunk bytes, so a paragraph
  // without breaks stays small.
  void AppendText(char32_t c) {
    AppendUtf8(text_, c);
    if (text_.size() >= kTextChunk) derived().FlushText();
  }

  static constexpr std::size_t kTextChunk = 4096;

  PackageStream package_;
  PackageFonts fonts_;
  std::string text_;  // of the open run, not yet written

 private:
  Derived& derived() { return static_cast<Derived&>(*this); }

  bool paragraphOpen_ = false;
  std::optional<CharFormat> run_;  // the format of the open run; unset: none is open
};

}  // namespace jw::convert
