/*
 * Queues the section start and font table as closures, which StartText replays in order; from then
 * on the same methods forward directly. The end of the document is kept as a flag until
 * EndDocument sends it. Attribute changes are forwarded at once and also tracked.
 */
#include "convert/service/formatted_prefix.h"

#include <algorithm>

namespace jw::convert {

void FormattedPrefix::StartText() {
  if (textStarted_) return;
  textStarted_ = true;
  // Replay goes straight to next(), not through this object's own methods.
  for (const auto& event : held_) event(next());
  held_.clear();
}

void FormattedPrefix::EndDocument() {
  if (!endHeld_) return;
  endHeld_ = false;
  next().Break(host::BreakKind::kEndOfDocument);
}

void FormattedPrefix::SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (textStarted_) return next().SectionStart(a, b, c);
  held_.push_back([=](host::EventSink& s) { s.SectionStart(a, b, c); });
}

void FormattedPrefix::BeginFontTable() {
  if (textStarted_) return next().BeginFontTable();
  held_.push_back([](host::EventSink& s) { s.BeginFontTable(); });
}

void FormattedPrefix::FontEntry(const host::FontInfo& font) {
  if (textStarted_) return next().FontEntry(font);
  // The name is valid during the call only.
  held_.push_back([number = font.number, family = font.family,
                   name = std::string(font.name)](host::EventSink& s) {
    s.FontEntry({number, family, name});
  });
}

void FormattedPrefix::EndFontTable() {
  if (textStarted_) return next().EndFontTable();
  held_.push_back([](host::EventSink& s) { s.EndFontTable(); });
}

void FormattedPrefix::AttributeChanged(host::Attribute attribute, bool on) {
  // A repeated "on" is listed once, and "off" removes the entry: A on, B on, A off leaves only B.
  const auto it = std::find(attributesOn_.begin(), attributesOn_.end(), attribute);
  if (on && it == attributesOn_.end()) attributesOn_.push_back(attribute);
  if (!on && it != attributesOn_.end()) attributesOn_.erase(it);
  next().AttributeChanged(attribute, on);
}

void FormattedPrefix::Break(host::BreakKind kind) {
  // Repeated ends collapse into the one flag, so one EndDocument call sends a single break.
  if (kind == host::BreakKind::kEndOfDocument) {
    endHeld_ = true;
    return;
  }
  next().Break(kind);
}

}  // namespace jw::convert
