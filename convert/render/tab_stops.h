// Which of a paragraph's tab stops are its own, and where each tab of a line goes. The reading
// program puts stops at every multiple of the default interval after the last one a paragraph
// defines, so a ruler's run of such stops at its end says nothing the default does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/event_sink.h"

namespace jw::convert {

// `tabs` less the stops at its end that are plain left stops, each at the next multiple of
// `interval` after the stop before it (or after the margin).
std::span<const host::TabStop> StopsBeforeDefaultGrid(std::span<const host::TabStop> tabs,
                                                      std::int32_t interval);

// The stop a tab at `position` (twips from the margin) goes to: the first of the paragraph's
// stops past it, else the next multiple of the default interval, a plain left stop.
host::TabStop StopAfter(std::span<const host::TabStop> tabs, std::int64_t position,
                        std::int32_t interval);

}  // namespace jw::convert
