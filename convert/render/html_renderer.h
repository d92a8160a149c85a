// One standalone HTML5 page in UTF-8.
//
// Each paragraph is a <p> whose inline style carries its alignment, indents and spacing; each run
// of like-formatted text is one <span> whose class names its font and whose style carries size and
// attributes (sub- and superscript as <sub>/<sup> inside it), so elements never overlap.
// Paragraphs keep white space (`white-space: pre-wrap`). CSS has no tab stops: a paragraph whose
// stops are only the default interval's keeps literal tabs with `tab-size` set from its first
// stop, which honours evenly spaced stops exactly; any other paragraph (class "tabbed") puts the
// text after each tab in a box positioned at the stop the tab reaches (left, right, centre or
// decimal, with a dot or underscore leader), the tab itself staying in the text with no width.
// Which stop a tab reaches depends on where the text before it ends, which the page cannot tell the
// renderer: it is estimated from the character count and the font size. Each font is a rule of the
// head, class "fN" for font number N, whose font stack is its name, modern faces that stand in for
// it and its generic family; the body is in the table's first font (or kDefaultFontName without a
// table), as the other formats' default. The head is written when the first content comes, after
// the font table. A page break closes the paragraph and writes <hr class="page-break">, which
// starts a new page in print and is a thin rule on screen. Optional hyphens are &shy;. Fields are
// <span class="field" data-field="date|page"> elements holding their text (see FieldText): the
// document's date, or the placeholders "[date]" and "[page]". With a page, the head carries an
// @page rule of the document's page and margins and a body as wide as the text between them; the
// generator and the document's modification time (dcterms.modified, UTC) are <meta> elements, the
// title the document's name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/render/char_format.h"
#include "convert/render/field_text.h"
#include "convert/render/formatted_renderer.h"
#include "convert/render/html_escape.h"
#include "convert/render/markup_memo.h"
#include "convert/render/output.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/utf8.h"

namespace jw::convert {

class HtmlRenderer final : public FormattedRenderer<HtmlRenderer> {
 public:
  HtmlRenderer(std::ostream& out, const RenderOptions& options);

  void FontEntry(const host::FontInfo& font) override;

 private:
  friend DecodingRenderer<HtmlRenderer>;
  void WriteCharacter(char32_t c) {
    if (segment_ == Segment::kDecimalWhole && c == alignChar_) [[unlikely]]
      EndWholePart();
    char html[kMaxHtmlCharacter];
    Inline(std::string_view(html, EscapeHtmlCharacter(c, html)));
    // Inside the run's span the next characters go out as they are, but for the whole part of a
    // decimal stop's text, where every character is looked at for the aligning one.
    run_.Open(segment_ != Segment::kDecimalWhole);
  }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void EndParagraph() override;
  void Start();
  void Inline(std::string_view html);
  void OpenParagraph();
  void CloseParagraph();
  void CloseSpan();
  std::string SpanClasses(const CharFormat& format) const;
  std::string SpanStyle(const CharFormat& format) const;
  // The <span> start tag for a format, or "" when the run needs none.
  const std::string& SpanStartTag(const CharFormat& format);
  const HtmlFontRule& FontRule(const std::string& name);
  void Tab();
  void EndWholePart();
  void CloseSegment();
  std::int32_t TabInterval() const;
  std::int32_t TextWidth() const;
  std::int64_t EstimatedPosition() const;                    // between the page's margins
  bool FixedPitch(std::optional<std::uint16_t> font) const;  // of the face text in `font` is in

  // The box the text after a tab is in: none before the line's first tab.
  enum class Segment { kNone, kLeft, kRight, kDecimalWhole, kCentre };

  Output out_;
  std::string title_;
  std::optional<PageLayout> page_;
  Metadata metadata_;
  FieldText fields_;
  bool started_ = false;
  std::map<std::uint16_t, std::string> fontFamilies_;  // CSS font stacks by number
  bool paragraphOpen_ = false;                         // a <p> is open
  bool paragraphShown_ = false;     // the current paragraph has written something
  std::optional<CharFormat> span_;  // the format of the open run, if one is open
  bool spanElement_ = false;        // the open run wrote a <span> (a plain run writes none)
  std::string_view vertical_;       // "sub" or "sup" while the run wrote one
  // Start tags and font stacks made before: a document uses a few formats over and over, and
  // building the style costs more than the run's text.
  std::unique_ptr<MarkupMemo> ownMemo_;  // when the caller keeps none
  MarkupMemo& memo_;
  bool tabbed_ = false;             // the open paragraph lays out its tab segments at their stops
  std::int64_t lineX_ = 0;          // twips from the margin where the last segment was placed
  std::uint64_t segmentStart_ = 0;  // the character count there
  std::set<std::uint16_t> fixedPitchFonts_;
  std::optional<std::uint16_t> defaultFont_;  // the table's first font
  Segment segment_ = Segment::kNone;
  char32_t alignChar_ = '.';  // of the decimal stop of the open segment
};

}  // namespace jw::convert
