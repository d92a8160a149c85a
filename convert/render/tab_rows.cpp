/*
 * Keeps the events of consecutive tabbed lines in one flat vector, each row recorded by where its
 * events end, and judges whether they make a table. A caller asks Continues before each Add, then
 * reads Measure, AlignmentOf and row once the run is over, and calls Clear before the next. The
 * limits and the match of tab stops are enforced in Continues alone; Add takes whatever it is
 * given.
 */
#include "convert/render/tab_rows.h"

#include <algorithm>
#include <limits>

namespace jw::convert {

TabRows::Row TabRows::row(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : rows_[index - 1].end;
  const Bounds& bounds = rows_[index];
  return {HeldEvents(events_).subspan(begin, bounds.end - begin), bounds.tabs, bounds.ending};
}

bool TabRows::Continues(std::span<const host::TabStop> stops, std::size_t events) const {
  return !rows_.empty() && std::equal(stops.begin(), stops.end(), stops_.begin(), stops_.end()) &&
         rows_.size() < kMostRows && events_.size() + events <= kMostTableEvents;
}

void TabRows::Add(HeldEvents events, std::size_t tabs, LineEnd ending,
                  std::span<const host::TabStop> stops) {
  // Later rows need not bring their stops: Continues has already found them equal to these.
  if (rows_.empty()) stops_.assign(stops.begin(), stops.end());
  events_.insert(events_.end(), events.begin(), events.end());
  rows_.push_back({events_.size(), tabs, ending});
}

std::size_t TabRows::LeadingEmptyCells(HeldEvents row) {
  std::size_t cells = 0;
  for (const HeldEvent& e : row) {
    switch (e.kind) {
      case HeldEvent::kCharacter:
        if (e.value != U' ' && e.value != 0x00A0) return cells;
        break;
      case HeldEvent::kSpecial:
        switch (static_cast<host::Special>(e.value)) {
          case host::Special::kTab:
            ++cells;
            break;
          case host::Special::kNonBreakingSpace:
          case host::Special::kOptionalHyphen:
            break;
          default:
            return cells;
        }
        break;
      case HeldEvent::kAttribute:
        break;
      case HeldEvent::kText:
        return cells;
    }
  }
  // Nothing visible up to the end, so the last cell is empty too: two tabs and no text give 3.
  return cells + 1;
}

TabRows::Shape TabRows::Measure() const {
  Shape shape;
  if (rows_.empty()) return shape;
  shape.skipped = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row r = row(i);
    shape.columns = std::max(shape.columns, r.tabs + 1);
    shape.skipped = std::min(shape.skipped, LeadingEmptyCells(r.events));
  }
  // The tab counts come from the caller, apart from the events. The cap keeps the unsigned
  // subtraction below from wrapping.
  shape.skipped = std::min(shape.skipped, shape.columns);
  // Two rows of tab, A, tab, B have 3 columns with 1 skipped, which leaves 2: a table.
  shape.table = rows_.size() >= 2 && shape.columns - shape.skipped >= 2;
  return shape;
}

ColumnAlignment TabRows::AlignmentOf(std::size_t column) const {
  // A cell's text starts at the stop its tab goes to, as the stops come.
  const host::TabType type =
      column >= 1 && column - 1 < stops_.size() ? stops_[column - 1].type : host::TabType::kLeft;
  switch (type) {
    case host::TabType::kRight:
    case host::TabType::kDecimal:
      return ColumnAlignment::kRight;
    case host::TabType::kCentre:
      return ColumnAlignment::kCentre;
    default:
      return ColumnAlignment::kLeft;
  }
}

// The old stops may stay, as Continues is false without rows and the next Add replaces them.
void TabRows::Clear() {
  events_.clear();
  rows_.clear();
}

}  // namespace jw::convert
