// The base of the renderers that style runs and paragraphs (HTML, RTF, DOCX, ODT): the events
// that only change the character formatting wanted for the next text, or the paragraph format
// in force, are kept here once. Each renderer applies them when it writes text.
#pragma once

#include <cstdint>

#include "convert/render/char_format.h"
#include "convert/render/codepage.h"
#include "convert/render/decoding_renderer.h"
#include "convert/render/paragraph_format.h"

namespace jw::convert {

template <typename Derived>
class FormattedRenderer : public DecodingRenderer<Derived> {
 public:
  void CharHeight(std::uint16_t halfPoints) final { wanted_.halfPoints = halfPoints; }
  void Font(std::uint16_t fontNumber) final { wanted_.font = fontNumber; }
  void AttributeChanged(host::Attribute attribute, bool on) final {
    wanted_.attributes.Set(attribute, on);
  }
  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) final {
    paragraph_.Indents(left, right, firstLine);
  }
  void AlignmentChanged(host::Alignment alignment) final { paragraph_.Alignment(alignment); }
  void ParagraphSpacing(std::int32_t /*leading*/, std::int32_t lineHeight, std::int32_t before,
                        std::int32_t after) final {
    paragraph_.Spacing(lineHeight, before, after);
  }
  void BeginTabStops() final { paragraph_.BeginTabStops(); }
  void TabStopDefined(const host::TabStop& stop) final { paragraph_.TabStop(stop); }

 protected:
  explicit FormattedRenderer(CodePage codePage) : DecodingRenderer<Derived>(codePage) {}

  ParagraphFormatCollector paragraph_;  // the paragraph format in force
  CharFormat wanted_;                   // the character format for the next text
};

}  // namespace jw::convert
