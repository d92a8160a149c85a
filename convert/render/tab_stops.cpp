/*
 * Trims from a ruler the stops that the default grid supplies anyway, and finds the stop a tab
 * reaches. Both work from NextOnGrid, so they agree on where the grid lies.
 */
#include "convert/render/tab_stops.h"

#include <algorithm>

namespace jw::convert {
namespace {

bool IsPlain(const host::TabStop& stop) {
  return stop.type == host::TabType::kLeft && stop.leader != '.' && stop.leader != '_';
}

// Strictly past `after`: on a grid of 720, 719 gives 720 but 720 gives 1440.
std::int64_t NextOnGrid(std::int64_t after, std::int64_t interval) {
  return (after / interval + 1) * interval;
}

}  // namespace

std::span<const host::TabStop> StopsBeforeDefaultGrid(std::span<const host::TabStop> tabs,
                                                      std::int32_t interval) {
  if (interval <= 0) return tabs;
  std::size_t kept = tabs.size();
  // With an interval of 720, stops at 1000, 1440 and 2160 shrink to 1000 alone, which stays
  // because the margin's next stop would be 720.
  while (kept > 0) {
    const host::TabStop& stop = tabs[kept - 1];
    const std::int64_t before = kept >= 2 ? tabs[kept - 2].position : 0;
    if (!IsPlain(stop) || stop.position != NextOnGrid(before, interval)) break;
    --kept;
  }
  return tabs.first(kept);
}

host::TabStop StopAfter(std::span<const host::TabStop> tabs, std::int64_t position,
                        std::int32_t interval) {
  for (const host::TabStop& stop : tabs) {
    if (stop.position > position) return stop;
  }
  host::TabStop stop;
  // A hostile ruler or a long line cannot push a position past what an int32 holds.
  const std::int64_t next =
      NextOnGrid(std::max<std::int64_t>(position, 0), interval > 0 ? interval : 720);
  stop.position = static_cast<std::int32_t>(std::min<std::int64_t>(next, std::int64_t{1} << 30));
  return stop;
}

}  // namespace jw::convert
