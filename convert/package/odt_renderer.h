// OpenDocument Text (ODT).
//
// The mimetype (first, stored) and the manifest come first; then content.xml, whose body is
// streamed (see PackageStream) while the distinct paragraph and character formats it uses are
// collected as styles (P1, P2, ... and T1, T2, ...); text in the default style's font and size
// needs no span, and has none. Those styles are complete only at the body's end, after content.xml
// has been written, so they are common styles in styles.xml, which Finish() writes with the font
// declarations (and meta.xml). Memory grows with the number of distinct formats, not with the
// document's length.
//
// White space is kept: runs of spaces become <text:s/>. A page break ends the paragraph in
// progress and the text goes on in a paragraph that starts on a new page (ODF has no page break
// inside a paragraph); a page break that ends a paragraph makes the next one start on a new page.
// Tab stop positions are written relative to the paragraph's left indent, as ODF readers place
// them. Fields are, as FieldText decides, text:date and text:page-number without a value, for the
// reading program to fill in; the document's date as a fixed text:date whose value is the date
// and whose data style (N1, content.xml's one automatic style) shows it as its text does; or
// their text. Given a page, styles.xml holds its size and margins and the default tab interval;
// given metadata, meta.xml names the program and the title and holds the document's modification
// time (meta:date, UTC).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/package/package_renderer.h"
#include "convert/package/xml_writer.h"
#include "convert/render/char_format.h"
#include "convert/render/field_text.h"
#include "convert/render/markup_cache.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class OdtRenderer final : public PackageRenderer<OdtRenderer> {
 public:
  OdtRenderer(std::ostream& out, const RenderOptions& options);

 private:
  struct ParagraphStyle {
    ParagraphFormat format;
    bool pageBreakBefore = false;
    bool operator==(const ParagraphStyle&) const = default;
  };

  friend DecodingRenderer<OdtRenderer>;
  friend PackageRenderer<OdtRenderer>;

  void WriteCharacter(char32_t c) {  // also for the specials that are characters
    OpenRun();
    AppendText(c);
    run_.Open();  // the run is in the wanted format: the next characters join its text
  }
  // Spaces too: FlushText finds where they must be <text:s/>.
  static bool AppendedAsItIs(char32_t) { return true; }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void EndParagraph() override;
  void StartParagraph();
  void StartRun(const CharFormat& format);  // a span, unless the text reads as the default
  // Text without a span takes the default style's font and size: a span would say nothing.
  bool ReadsAsDefault(const CharFormat& format) const;
  void EndRun(bool paragraphEnds);
  // What comes after the text written: more text (a piece of a long run), the run's end, or the
  // paragraph's end (or an element, before which spaces are kept whole too).
  enum class TextEnd { kMore, kRunEnd, kParagraphEnd };
  void FlushText(TextEnd end = TextEnd::kMore);
  void WriteSpaces(bool textFollows);
  void Element(const char* name);  // an empty inline element in the wanted format
  void WriteFixedDate();
  std::size_t ParagraphStyleNumber(const ParagraphStyle& style);
  std::size_t TextStyleNumber(const CharFormat& format);

  void WriteFontFaces(XmlWriter& xml) const;
  void WriteDocumentStyles(XmlWriter& xml) const;  // the collected P... and T... styles
  void WriteTextProperties(XmlWriter& xml, const CharFormat& format) const;
  static void WritePageLayout(XmlWriter& xml, const PageLayout& page);
  void WriteDateStyle(XmlWriter& xml) const;
  std::string MetaXml() const;

  std::optional<PageLayout> page_;
  FieldText fields_;
  std::string title_;
  Metadata metadata_;
  bool fixedDates_;  // date fields are fixed: content.xml declares their data style

  bool pageBreakPending_ = false;  // the next paragraph starts on a new page
  bool pageBreakEnded_ = false;    // a page break closed the paragraph its break still ends
  bool spanElement_ = false;       // the open run is a <text:span>
  std::uint32_t spaces_ = 0;       // spaces at the end of the text written, not yet written
  bool afterText_ = false;         // the last thing in the paragraph is a character

  std::map<std::string, std::size_t> paragraphStyleNumbers_;
  std::vector<ParagraphStyle> paragraphStyles_;
  std::map<std::string, std::size_t> textStyleNumbers_;
  std::vector<CharFormat> textStyles_;
  MarkupCache<ParagraphStyle> paragraphStyleNames_;  // "P..." by style
  MarkupCache<CharFormat> spanStarts_;               // <text:span text:style-name="T..."> by format
};

}  // namespace jw::convert
