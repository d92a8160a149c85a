// The paragraph format reported before each paragraph, collected from its events. Values stay in
// force until reported again; the tab stops are replaced as a whole by each BeginTabStops.
#pragma once

#include <cstdint>
#include <vector>

#include "host/event_sink.h"

namespace jw::convert {

struct ParagraphFormat {
  host::Alignment alignment = host::Alignment::kLeft;
  std::int32_t left = 0;        // twips
  std::int32_t right = 0;       // twips
  std::int32_t firstLine = 0;   // twips, where the first line starts (not relative to left)
  std::int32_t lineHeight = 0;  // twips; 0: the renderer's default
  std::int32_t before = 0;      // twips
  std::int32_t after = 0;       // twips
  std::vector<host::TabStop> tabs;
  bool operator==(const ParagraphFormat&) const = default;
};

class ParagraphFormatCollector {
 public:
  // A hostile stream could define stops without end; more than any ruler holds are dropped.
  static constexpr std::size_t kMaxTabStopsKept = 64;

  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    format_.left = left;
    format_.right = right;
    format_.firstLine = firstLine;
  }
  void Alignment(host::Alignment alignment) { format_.alignment = alignment; }
  void Spacing(std::int32_t lineHeight, std::int32_t before, std::int32_t after) {
    format_.lineHeight = lineHeight;
    format_.before = before;
    format_.after = after;
  }
  void BeginTabStops() { format_.tabs.clear(); }
  void TabStop(const host::TabStop& stop) {
    if (format_.tabs.size() < kMaxTabStopsKept) format_.tabs.push_back(stop);
  }

  const ParagraphFormat& format() const { return format_; }

 private:
  ParagraphFormat format_;
};

}  // namespace jw::convert
