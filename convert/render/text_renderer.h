// Plain UTF-8 text: one line per paragraph.
//
// Tabs are '\t', line breaks '\n', page breaks '\f', the non-breaking space U+00A0 and the
// non-breaking hyphen U+2011. Optional hyphens are dropped: they only mark where a line may be
// broken, which plain text leaves to whoever reads it. Date and page-number fields are their text
// (see FieldText): the document's date, or the placeholders "[date]" and "[page]". Empty
// paragraphs are kept as empty lines, except at the end of the document.
#pragma once

#include <cstdint>
#include <ostream>

#include "convert/render/decoding_renderer.h"
#include "convert/render/field_text.h"
#include "convert/render/output.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class TextRenderer final : public DecodingRenderer<TextRenderer> {
 public:
  TextRenderer(std::ostream& out, const RenderOptions& options);

 private:
  friend DecodingRenderer<TextRenderer>;
  void WriteCharacter(char32_t c) {
    BeginContent();
    out_.PutUtf8(c);
    run_.Open();  // the next characters go to the line as they are
  }
  void WriteSpecial(host::Special special);
  void DoFinish() override;
  void EndParagraph() override;
  void BeginContent();

  Output out_;
  FieldText fields_;
  bool lineOpen_ = false;                // something of the current paragraph was written
  std::uint64_t pendingEmptyLines_ = 0;  // empty paragraphs not yet written, in case none follows
};

}  // namespace jw::convert
