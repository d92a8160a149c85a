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
#include "host/forwarding_sink.h"

namespace jw::convert {

class FormattedPrefix final : public host::ForwardingSink {
 public:
  explicit FormattedPrefix(host::EventSink& renderer) : ForwardingSink(renderer) {}

  // Sends the held section start on; the events after it go straight to the renderer.
  void StartText();
  // Sends the held end of the document: the reading was whole.
  void EndDocument();
  // The attributes the prefix left on, in the order they were switched on.
  const std::vector<host::Attribute>& attributesOn() const noexcept { return attributesOn_; }

  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override;
  void BeginFontTable() override;
  void FontEntry(const host::FontInfo& font) override;
  void EndFontTable() override;
  void AttributeChanged(host::Attribute attribute, bool on) override;
  void Break(host::BreakKind kind) override;

 private:
  bool textStarted_ = false;
  bool endHeld_ = false;
  std::vector<std::function<void(host::EventSink&)>> held_;
  std::vector<host::Attribute> attributesOn_;
};

}  // namespace jw::convert
