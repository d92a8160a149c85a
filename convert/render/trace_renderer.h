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

  // Every event is a line of the trace.
#define JW_EVENT(Name, Parameters, ...) void Name Parameters override;
#include "host/events.def"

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
