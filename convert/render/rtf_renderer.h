// RTF 1.x: the font table from the document's, the generator, the title and the document's
// modification time (\info, \revtim in local time: RTF's times have no zone, and readers take
// them as local) and the page with the default tab interval (\deftab), then one \pard ... \par
// per paragraph.
//
// Character formatting is written as toggles just before the text it applies to (no groups), so
// nothing needs closing; paragraph properties are written whole after each \pard. Fields are, as
// FieldText decides, real DATE and PAGE fields with an empty result in the run's formatting, for
// the reading program to fill in; the document's date as a locked DATE field (\fldlock) whose
// picture (\@) shows it as its result does; or their text. Each font is declared with its family
// (\froman, \fswiss, \fmodern, \ftech), its pitch (\fprq1 fixed, \fprq2 variable) and the face the
// text names (FontNaming), with the other name in \falt: the document's behind a stand-in, or a
// modern face that stands in for the document's. A document without a font table gets a
// one-entry table of kDefaultFontName, so that \deff0 names a font.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/render/char_format.h"
#include "convert/render/field_text.h"
#include "convert/render/font_naming.h"
#include "convert/render/formatted_renderer.h"
#include "convert/render/markup_memo.h"
#include "convert/render/output.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/rtf_writer.h"

namespace jw::convert {

class RtfRenderer final : public FormattedRenderer<RtfRenderer> {
 public:
  RtfRenderer(std::ostream& out, const RenderOptions& options);

  void FontEntry(const host::FontInfo& font) override;
  void EndFontTable() override;

 private:
  enum class Header { kNone, kInFontTable, kDone };
  enum class Vertical { kNone, kSub, kSuper };

  friend DecodingRenderer<RtfRenderer>;
  void WriteCharacter(char32_t c) {
    ApplyCharFormat();
    rtf_.Text(c);
    run_.Open();  // in the format wanted and after text: the next go out as they are
  }
  void WriteSpecial(host::Special special);

  void DoFinish() override;
  void EndParagraph() override;
  void WriteHeaderStart();  // "{\rtf1\ansi\ansicpgN\uc1"
  void EnsureHeader();
  void StartFontTable(std::uint16_t defaultFont);
  void WriteFontDeclaration(std::uint16_t number, const std::u32string& name);
  void OpenParagraph();
  void ApplyCharFormat();  // also opens the paragraph: called just before content
  void WriteDocumentProperties();
  void WriteField(host::Special field, std::string_view instruction);
  void WriteRunFormat();  // the formatting words of `written_`, for a group that starts anew

  Output out_;
  RtfWriter rtf_;
  FieldText fields_;
  FontNaming fontNaming_;
  std::optional<PageLayout> page_;
  std::string title_;
  Metadata metadata_;
  Header header_ = Header::kNone;
  std::set<std::uint16_t> fonts_;  // numbers the font table defined; others are not referred to
  bool paragraphOpen_ = false;
  CharFormat written_;  // as the RTF reader has it; sub/superscript kept in `vertical_`
  Vertical vertical_ = Vertical::kNone;
  // What the fonts declare: looking it up costs more than converting a short document's text.
  std::unique_ptr<MarkupMemo> ownMemo_;  // when the caller keeps none
  MarkupMemo& memo_;
};

}  // namespace jw::convert
