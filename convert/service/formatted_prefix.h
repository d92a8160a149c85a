// The formatted part of a salvaged document: the filter's own events up to where its reading of
// a damaged document stopped, passed to the renderer as they come. The salvage continues the
// text from there, so two things are held back: the section start and font table until the text
// has started (when the section start fails the whole file is salvaged instead, and the renderer
// must not have seen a section), and the end of the document until the reading is known to be
// whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/event_sink.h"

namespace jw::convert {

class FormattedPrefix final : public host::EventSink {
 public:
  explicit FormattedPrefix(host::EventSink& renderer) : renderer_(renderer) {}

  // Sends the held section start on; the events after it go straight to the renderer.
  void StartText();
  // Sends the held end of the document: the reading was whole.
  void EndDocument();
  // The attributes the prefix left on, in the order they were switched on.
  const std::vector<host::Attribute>& attributesOn() const noexcept { return attributesOn_; }

  host::CharacterRun* Run() override { return renderer_.Run(); }
  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override;
  void BeginFontTable() override;
  void FontEntry(const host::FontInfo& font) override;
  void EndFontTable() override;
  void CharHeight(std::uint16_t halfPoints) override { renderer_.CharHeight(halfPoints); }
  void Font(std::uint16_t fontNumber) override { renderer_.Font(fontNumber); }
  void AttributeChanged(host::Attribute attribute, bool on) override;
  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override {
    renderer_.Indents(left, right, firstLine);
  }
  void AlignmentChanged(host::Alignment alignment) override {
    renderer_.AlignmentChanged(alignment);
  }
  void ParagraphSpacing(std::int32_t leading, std::int32_t lineHeight, std::int32_t before,
                        std::int32_t after) override {
    renderer_.ParagraphSpacing(leading, lineHeight, before, after);
  }
  void BeginTabStops() override { renderer_.BeginTabStops(); }
  void TabStopDefined(const host::TabStop& stop) override { renderer_.TabStopDefined(stop); }
  void EndTabStops() override { renderer_.EndTabStops(); }
  void Character(std::uint8_t byte) override { renderer_.Character(byte); }
  void SpecialCharacter(host::Special special) override { renderer_.SpecialCharacter(special); }
  void Break(host::BreakKind kind) override;
  void OtherProperty(std::int32_t selector, std::int32_t v1, std::int32_t v2,
                     std::int32_t v3) override {
    renderer_.OtherProperty(selector, v1, v2, v3);
  }

 private:
  host::EventSink& renderer_;
  bool textStarted_ = false;
  bool endHeld_ = false;
  std::vector<std::function<void(host::EventSink&)>> held_;
  std::vector<host::Attribute> attributesOn_;
};

}  // namespace jw::convert
