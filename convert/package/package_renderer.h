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
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/package/package_fonts.h"
#include "convert/package/package_stream.h"
#include "convert/package/xml_writer.h"
#include "convert/render/char_format.h"
#include "convert/render/character_spellings.h"
#include "convert/render/formatted_renderer.h"
#include "convert/render/renderer.h"
#include "convert/render/utf8.h"

namespace jw::convert {

template <typename Derived>
class PackageRenderer : public FormattedRenderer<Derived> {
 public:
  void FontEntry(const host::FontInfo& font) final {
    fonts_.Add(font.number, ToUtf8(this->FontName(font)));
  }

 protected:
  PackageRenderer(std::ostream& out, const RenderOptions& options)
      : FormattedRenderer<Derived>(options.codePage),
        package_(out, options.compression),
        fonts_(options.fonts),
        text_(this->run_) {
    this->run_.spellings = &SpellingsFor(options.codePage, [](char32_t c) {
      if (!Derived::AppendedAsItIs(c)) return host::CharacterRun::Spelling{};
      char bytes[kMaxUtf8];
      return MakeSpelling(std::string_view(bytes, EncodeUtf8(bytes, c)));
    });
  }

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
    if (openRun_ == this->wanted_) return;
    CloseRun();
    openRun_ = this->wanted_;
    derived().StartRun(*openRun_);
  }
  void CloseRun(bool paragraphEnds = false) {
    if (!openRun_) return;
    derived().EndRun(paragraphEnds);
    openRun_.reset();
  }
  // Text for the open run. It is written out in pieces of about kTextChunk bytes, so a paragraph
  // without breaks stays small.
  void AppendText(char32_t c) {
    char bytes[kMaxUtf8];
    text_.Append(std::string_view(bytes, EncodeUtf8(bytes, c)));
    if (text_.size() >= kTextChunk) derived().FlushText();
  }

  static constexpr std::size_t kTextChunk = 4096;

  // The run's text, in the buffer of the character run. Where a piece ends shows in the output
  // (DOCX writes one <w:t> for each), so the driver may append only while a character cannot
  // bring the text to kTextChunk: the character that does comes to AppendText.
  class RunText {
   public:
    explicit RunText(host::CharacterRun& run) : run_(run), bytes_(kTextChunk + kSlack) { clear(); }
    std::string_view view() const { return {bytes_.data(), size()}; }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return static_cast<std::size_t>(run_.next - bytes_.data()); }
    bool empty() const { return size() == 0; }
    void clear() { Rebase(0); }
    // Text appended outside AppendText (a space, a no-break space) may go past kTextChunk.
    void Append(std::string_view bytes) {
      const std::size_t n = size();
      if (n + bytes.size() > bytes_.size()) bytes_.resize(2 * (n + bytes.size()));
      std::memcpy(bytes_.data() + n, bytes.data(), bytes.size());
      Rebase(n + bytes.size());
    }
    RunText& operator+=(char c) {
      Append(std::string_view(&c, 1));
      return *this;
    }

   private:
    static constexpr std::size_t kSlack = 64;
    static_assert(kSlack > host::CharacterRun::kMaxSpelling);
    void Rebase(std::size_t size) {
      run_.next = bytes_.data() + size;
      // No character the driver appends brings the text to kTextChunk.
      run_.limit = bytes_.data() + kTextChunk - kMaxUtf8;
    }

    host::CharacterRun& run_;
    std::vector<char> bytes_;
  };

  PackageStream package_;
  PackageFonts fonts_;
  RunText text_;  // of the open run, not yet written

 private:
  Derived& derived() { return static_cast<Derived&>(*this); }

  bool paragraphOpen_ = false;
  std::optional<CharFormat> openRun_;  // the format of the open run; unset: none is open
};

}  // namespace jw::convert
