// The raw back-end: one line per output call of the filter, re-encoded from the decoded events
// exactly as the filter made it (see "Trace format" in the design notes), so that a trace is a
// golden record of what the filter reported.
#pragma once

#include <cstdint>
#include <ostream>

#include "convert/render/output.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class TraceRenderer final : public Renderer {
 public:
  explicit TraceRenderer(std::ostream& out);

  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override;
  void BeginFontTable() override;
  void FontEntry(const host::FontInfo& font) override;
  void EndFontTable() override;
  void CharHeight(std::uint16_t halfPoints) override;
  void Font(std::uint16_t fontNumber) override;
  void AttributeChanged(host::Attribute attribute, bool on) override;
  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override;
  void AlignmentChanged(host::Alignment alignment) override;
  void ParagraphSpacing(std::int32_t leading, std::int32_t lineHeight, std::int32_t before,
                        std::int32_t after) override;
  void BeginTabStops() override;
  void TabStopDefined(const host::TabStop& stop) override;
  void EndTabStops() override;
  void Character(std::uint8_t byte) override;
  void SpecialCharacter(host::Special special) override;
  void Break(host::BreakKind kind) override;
  void OtherProperty(std::int32_t selector, std::int32_t v1, std::int32_t v2,
                     std::int32_t v3) override;

 private:
  void DoFinish() override { out_.Flush(); }
  // A line per call, handed on at once: the trace is for watching the filter, up to a crash.
  void Line(std::string_view line) {
    out_.Write(line);
    out_.Flush();
  }
  void Property(std::int32_t selector, std::int32_t v1, std::int32_t v2, std::int32_t v3);

  Output out_;
};

}  // namespace jw::convert
