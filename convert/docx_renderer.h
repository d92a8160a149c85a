// Office Open XML (DOCX): a WordprocessingML package.
//
// word/document.xml is streamed as the events arrive, with libxml2's writer, into a temporary
// file; Finish() packs it with the small parts (content types, relationships, styles, the font
// table) into a zip written to a second temporary file, and copies that to the output stream.
// So memory stays flat for any document length, and the output stream need not be seekable.
//
// Every paragraph carries its format as direct properties (alignment, indents, spacing, tab
// stops); each run of like-formatted text is one <w:r> with its own properties. Fields are
// w:fldSimple DATE and PAGE with an empty result, for the reading program to fill in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "convert/char_format.h"
#include "convert/formatted_renderer.h"
#include "convert/package_fonts.h"
#include "convert/paragraph_format.h"
#include "convert/temp_file.h"
#include "convert/xml_writer.h"

namespace jw::convert {

class DocxRenderer final : public FormattedRenderer {
 public:
  // Throws host::Error(kIo) when the temporary files cannot be created.
  DocxRenderer(std::ostream& out, const RenderOptions& options);

  void FontEntry(const host::FontInfo& font) override;
  void Character(std::uint8_t byte) override;
  void SpecialCharacter(host::Special special) override;

 private:
  void DoFinish() override;
  void EndParagraph() override;
  void OpenParagraph();
  void CloseParagraph();
  void OpenRun();  // a run in the wanted format; also opens the paragraph
  void CloseRun();
  void FlushText();
  void WriteRunProperties(const CharFormat& format);
  void WriteField(const char* instruction);

  std::ostream& out_;
  CodePage codePage_;
  TempFile body_;
  XmlWriter xml_;
  PackageFonts fonts_;
  bool paragraphOpen_ = false;
  bool anyParagraph_ = false;
  bool runOpen_ = false;
  CharFormat written_;  // of the open run
  std::string text_;    // of the open run, not yet written
};

}  // namespace jw::convert
