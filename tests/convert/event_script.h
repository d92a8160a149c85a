// Scripted event sequences for the renderer tests: a document written as builder calls, played
// into any sink.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/render/renderer.h"
#include "host/event_sink.h"

namespace jw::convert::testing {

using host::Alignment;
using host::Attribute;
using host::Special;
using host::TabStop;
using host::TabType;

class Script {
 public:
  Script& Section() {
    return Add([](host::EventSink& s) { s.SectionStart(0, 0, 0); });
  }
  // Family 0x1022 is what the filter reports for an ordinary entry.
  Script& Fonts(std::initializer_list<std::pair<std::uint16_t, std::string>> fonts) {
    Add([](host::EventSink& s) { s.BeginFontTable(); });
    for (const auto& [number, name] : fonts) {
      Add([number, name](host::EventSink& s) { s.FontEntry({number, 0x1022, name}); });
    }
    return Add([](host::EventSink& s) { s.EndFontTable(); });
  }
  Script& Height(std::uint16_t halfPoints) {
    return Add([=](host::EventSink& s) { s.CharHeight(halfPoints); });
  }
  Script& Font(std::uint16_t number) {
    return Add([=](host::EventSink& s) { s.Font(number); });
  }
  Script& On(Attribute a) {
    return Add([=](host::EventSink& s) { s.AttributeChanged(a, true); });
  }
  Script& Off(Attribute a) {
    return Add([=](host::EventSink& s) { s.AttributeChanged(a, false); });
  }
  Script& Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    return Add([=](host::EventSink& s) { s.Indents(left, right, firstLine); });
  }
  Script& Align(Alignment a) {
    return Add([=](host::EventSink& s) { s.AlignmentChanged(a); });
  }
  Script& Spacing(std::int32_t line, std::int32_t before, std::int32_t after) {
    return Add([=](host::EventSink& s) { s.ParagraphSpacing(2, line, before, after); });
  }
  Script& Tabs(std::vector<TabStop> stops) {
    return Add([stops = std::move(stops)](host::EventSink& s) {
      s.BeginTabStops();
      for (const auto& stop : stops) s.TabStopDefined(stop);
      s.EndTabStops();
    });
  }
  // Each byte is one Character event, in the document's code page.
  Script& Text(std::string_view bytes) {
    return Add([text = std::string(bytes)](host::EventSink& s) {
      for (const char c : text) s.Character(static_cast<std::uint8_t>(c));
    });
  }
  Script& Do(Special special) {
    return Add([=](host::EventSink& s) { s.SpecialCharacter(special); });
  }
  Script& Para() {
    return Add([](host::EventSink& s) { s.Break(host::BreakKind::kParagraph); });
  }
  Script& End() {
    return Add([](host::EventSink& s) { s.Break(host::BreakKind::kEndOfDocument); });
  }
  Script& Other(std::int32_t selector, std::int32_t v1, std::int32_t v2, std::int32_t v3) {
    return Add([=](host::EventSink& s) { s.OtherProperty(selector, v1, v2, v3); });
  }

  void Play(host::EventSink& sink) const {
    for (const auto& event : events_) event(sink);
  }

 private:
  Script& Add(std::function<void(host::EventSink&)> event) {
    events_.push_back(std::move(event));
    return *this;
  }

  std::vector<std::function<void(host::EventSink&)>> events_;
};

// Section start and one paragraph of text; the common case of most tests.
inline Script OneParagraph(std::string_view text) {
  return std::move(Script().Section().Text(text).Para().End());
}

std::string Render(Format format, const Script& script, const RenderOptions& options = {});
// The same, but played as the host driver plays a document: every character the renderer's run
// takes is appended without an event, and the run is closed before every event.
std::string RenderThroughRun(Format format, const Script& script,
                             const RenderOptions& options = {});

// One row of a renderer's case table: a script of events and what the renderer must write.
struct RenderCase {
  std::string name;
  Script script;
  std::string expected;
  friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }
};

// Runs a program on `input` written to a temporary file, whose path is appended to `command`.
// Returns the program's exit status and its standard output and error.
struct ToolResult {
  int status = -1;
  std::string output;
};
ToolResult RunTool(const std::string& command, std::string_view input);

}  // namespace jw::convert::testing
