// Office Open XML (DOCX): a WordprocessingML package.
//
// word/document.xml is the streamed body (see PackageStream), after the parts the options decide
// (content types, the package's relationships); Finish() adds those complete only at the end
// (the document's relationships, styles, the font table, settings, metadata).
//
// Each distinct paragraph format (alignment, indents, spacing, tab stops) is a paragraph style in
// word/styles.xml, which its paragraphs name (see DocxParagraphStyles); each run of
// like-formatted text is one <w:r> with the properties that differ from the defaults styles.xml
// declares (the document's first font, 12 pt). Fields are, as FieldText decides, w:fldSimple DATE
// and PAGE with an empty result, for the reading program to fill in, in the run's own format; the
// document's date as a locked complex DATE field (w:fldChar with w:fldLock) whose result is the
// date and whose picture (\@) shows it so; or their text. Given a page, the body ends with its size
// and margins and word/settings.xml holds the default tab interval; given metadata, docProps/ holds
// the title, the program's name and the document's modification time (dcterms:modified, UTC).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "convert/package/docx_paragraph_styles.h"
#include "convert/package/package_renderer.h"
#include "convert/package/xml_writer.h"
#include "convert/render/char_format.h"
#include "convert/render/field_text.h"
#include "convert/render/markup_cache.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class DocxRenderer final : public PackageRenderer<DocxRenderer> {
 public:
  DocxRenderer(std::ostream& out, const RenderOptions& options);

 private:
  friend DecodingRenderer<DocxRenderer>;
  friend PackageRenderer<DocxRenderer>;

  void WriteCharacter(char32_t c) {
    OpenRun();
    AppendText(c);
    run_.Open();  // the run is in the wanted format: the next characters join its text
  }
  static bool AppendedAsItIs(char32_t) { return true; }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void StartParagraph();
  void StartRun(const CharFormat& format);
  void FlushText();
  void EndRun(bool paragraphEnds);
  // <w:r> and the run's properties, and a paragraph's properties, made once for each format.
  const std::string& RunStart(const CharFormat& format);
  void WriteRunProperties(XmlWriter& xml, const CharFormat& format) const;
  static void WriteParagraphProperties(XmlWriter& xml, const ParagraphFormat& format);
  void WriteField(host::Special field, const char* instruction);
  void WriteLockedField(std::string_view instruction, std::string_view result);
  void WriteSectionProperties(const PageLayout& page);

  bool anyParagraph_ = false;
  std::optional<PageLayout> page_;
  FieldText fields_;
  std::string title_;
  Metadata metadata_;
  // A run's properties are keyed by the font's name as the font table had it when they were made
  // (a name, once defined, stays where it is and never changes).
  MarkupCache<std::pair<CharFormat, const PackageFonts::Font*>> runStarts_;
  MarkupCache<ParagraphFormat> paragraphProperties_;
  DocxParagraphStyles paragraphStyles_;
};

}  // namespace jw::convert
