// OpenDocument Text (ODT).
//
// The body is streamed as the events arrive, with libxml2's writer, into a temporary file, while
// the distinct paragraph and character formats it uses are collected as automatic styles (P1,
// P2, ... and T1, T2, ...). Finish() writes content.xml as the font declarations and the styles,
// then the body copied from the temporary file a buffer at a time; packs it with the mimetype
// (first, stored), the manifest and styles.xml into a zip in a second temporary file; and copies
// that to the output stream. Memory grows with the number of distinct formats, not with the
// document's length, and the output stream need not be seekable.
//
// White space is kept: runs of spaces become <text:s/>. A page break ends the paragraph in
// progress and the text goes on in a paragraph that starts on a new page (ODF has no page break
// inside a paragraph); a page break that ends a paragraph makes the next one start on a new page.
// Tab stop positions are written relative to the paragraph's left indent, as ODF readers place
// them. Fields are text:date and text:page-number without a value, for the reading program to fill
// in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/char_format.h"
#include "convert/formatted_renderer.h"
#include "convert/package_fonts.h"
#include "convert/paragraph_format.h"
#include "convert/temp_file.h"
#include "convert/xml_writer.h"

namespace jw::convert {

class OdtRenderer final : public FormattedRenderer {
 public:
  // Throws host::Error(kIo) when the temporary files cannot be created.
  OdtRenderer(std::ostream& out, const RenderOptions& options);

  void FontEntry(const host::FontInfo& font) override;
  void Character(std::uint8_t byte) override;
  void SpecialCharacter(host::Special special) override;

 private:
  struct ParagraphStyle {
    ParagraphFormat format;
    bool pageBreakBefore = false;
  };

  void DoFinish() override;
  void EndParagraph() override;
  void OpenParagraph();
  void CloseParagraph();
  void OpenSpan();  // the wanted character format in force; also opens the paragraph
  void CloseSpan();
  void PutText(char32_t c);
  void FlushSpaces(bool atParagraphEnd);
  void FlushText(bool atParagraphEnd = false);
  void Element(const char* name);  // an empty inline element in the wanted format
  std::size_t ParagraphStyleNumber(const ParagraphStyle& style);
  std::size_t TextStyleNumber(const CharFormat& format);

  void WriteFontFaces(XmlWriter& xml) const;
  void WriteAutomaticStyles(XmlWriter& xml) const;
  void WriteTextProperties(XmlWriter& xml, const CharFormat& format) const;

  std::ostream& out_;
  CodePage codePage_;
  TempFile body_;
  XmlWriter xml_;
  PackageFonts fonts_;
  bool paragraphOpen_ = false;
  bool pageBreakPending_ = false;         // the next paragraph starts on a new page
  bool pageBreakEnded_ = false;           // a page break closed the paragraph its break still ends
  std::optional<CharFormat> spanFormat_;  // of the text in progress; unset: none yet
  bool spanElement_ = false;              // a <text:span> is open
  std::string text_;                      // not yet written
  std::uint32_t spaces_ = 0;              // spaces after text_, not yet written
  bool afterText_ = false;                // the last thing in the paragraph is a character

  std::map<std::string, std::size_t> paragraphStyleNumbers_;
  std::vector<ParagraphStyle> paragraphStyles_;
  std::map<std::string, std::size_t> textStyleNumbers_;
  std::vector<CharFormat> textStyles_;
};

}  // namespace jw::convert
