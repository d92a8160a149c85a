/*
 * Turns events back into lines of text, each handed to Line, which flushes it at once. Attributes,
 * alignment, indents and the bounds of a tab stop list share the SOOutProperty form and differ by
 * selector, while the other events have forms of their own. Characters, specials and paragraph
 * breaks are also counted, and the end-of-document break finishes the renderer.
 */
#include "convert/render/trace_renderer.h"

#include <fmt/format.h>

#include <string>

namespace jw::convert {
namespace {

// The filter's property selectors for what the host decodes.
constexpr std::int32_t kAttributeSelector = 8;
constexpr std::int32_t kAlignmentSelector = 12;
constexpr std::int32_t kIndentsSelector = 13;
constexpr std::int32_t kBeginTabStopsSelector = 21;
constexpr std::int32_t kEndTabStopsSelector = 23;

// Keeps a name on one line and in printable ASCII: the byte 0xE9 is written as \xe9, and a newline
// as \x0a.
std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping the backslash itself keeps a name that literally holds \x41 distinct from an
    // escaped byte.
    if (c == '\\' || c == '"') {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else if (byte < 0x20 || byte > 0x7E) {
      quoted += fmt::format("\\x{:02x}", byte);
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace

TraceRenderer::TraceRenderer(std::ostream& out) : out_(out, run_) {}

// Callers with fewer than three values pass 0 for the rest, so the line has four numbers whatever
// the selector.
void TraceRenderer::Property(std::int32_t selector, std::int32_t v1, std::int32_t v2,
                             std::int32_t v3) {
  Line(fmt::format("SOOutProperty {} {} {} {}\n", selector, v1, v2, v3));
}

void TraceRenderer::SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) {
  Line(fmt::format("SOOutSectionStart {} {} {}\n", a, b, c));
}
void TraceRenderer::BeginFontTable() { Line("SOBeginFontTable\n"); }
void TraceRenderer::FontEntry(const host::FontInfo& font) {
  Line(fmt::format("SOOutFontEntry {} {} {}\n", font.number, font.family, QuotedName(font.name)));
}
void TraceRenderer::EndFontTable() { Line("SOEndFontTable\n"); }
void TraceRenderer::CharHeight(std::uint16_t halfPoints) {
  Line(fmt::format("SOOutCharHeight {}\n", halfPoints));
}
void TraceRenderer::Font(std::uint16_t fontNumber) {
  Line(fmt::format("SOOutFontById {}\n", fontNumber));
}
// An attribute of code 2 switched on gives "SOOutProperty 8 2 1 0".
void TraceRenderer::AttributeChanged(host::Attribute attribute, bool on) {
  Property(kAttributeSelector, static_cast<std::int32_t>(attribute), on ? 1 : 0, 0);
}
void TraceRenderer::Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
  Property(kIndentsSelector, left, right, firstLine);
}
void TraceRenderer::AlignmentChanged(host::Alignment alignment) {
  Property(kAlignmentSelector, static_cast<std::int32_t>(alignment), 0, 0);
}
void TraceRenderer::ParagraphSpacing(std::int32_t leading, std::int32_t lineHeight,
                                     std::int32_t before, std::int32_t after) {
  Line(fmt::format("SOOutParaSpacing {} {} {} {}\n", leading, lineHeight, before, after));
}
// Selector 21 opens the list and 23 closes it; the stops themselves are SOOutTabStop lines.
void TraceRenderer::BeginTabStops() { Property(kBeginTabStopsSelector, 0, 0, 0); }
void TraceRenderer::TabStopDefined(const host::TabStop& stop) {
  Line(fmt::format("SOOutTabStop {} {} {} {}\n", static_cast<std::int32_t>(stop.type),
                   stop.alignChar, stop.leader, stop.position));
}
void TraceRenderer::EndTabStops() { Property(kEndTabStopsSelector, 0, 0, 0); }
// The byte is traced as a number and not decoded by any code page: 0x41 gives "SOOutChar 65".
void TraceRenderer::Character(std::uint8_t byte) {
  CountCharacter();
  Line(fmt::format("SOOutChar {}\n", byte));
}
void TraceRenderer::SpecialCharacter(host::Special special) {
  CountSpecial(special);
  Line(fmt::format("SOOutSpecial {}\n", static_cast<std::int32_t>(special)));
}
void TraceRenderer::Break(host::BreakKind kind) {
  // Written before Finish is called, so that the end-of-document break is itself in the trace.
  // Kinds other than the two tested below are traced and nothing more.
  Line(fmt::format("SOOutBreak {} 0\n", static_cast<std::uint16_t>(kind)));
  if (kind == host::BreakKind::kParagraph) CountParagraphBreak();
  if (kind == host::BreakKind::kEndOfDocument) Finish();
}
void TraceRenderer::OtherProperty(std::int32_t selector, std::int32_t v1, std::int32_t v2,
                                  std::int32_t v3) {
  Property(selector, v1, v2, v3);
}

}  // namespace jw::convert
