/*
 * Counts finished items and shows the count on one terminal line. Advance raises the count and,
 * when enabled, has Draw measure the terminal and write over the old line. Clear and the
 * destructor wipe what Draw left.
 */
#include "tools/jwconvert/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/jwconvert/messages.h"
#include "tools/jwconvert/progress_line.h"

namespace jw::jwconvert {
namespace {

constexpr std::size_t kUsualColumns = 80;

// Asked at every redraw, so that a terminal resized during the run gets lines of its new width.
std::size_t TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    std::size_t n = 0;
    const char* end = columns + std::strlen(columns);
    const auto [last, ec] = std::from_chars(columns, end, n);
    // The whole value must be a positive number: "120" gives 120, while "120x", "0" or an empty
    // value falls back to kUsualColumns.
    if (ec == std::errc() && last == end && n > 0) return n;
  }
  return kUsualColumns;
}

}  // namespace

Progress::Progress(std::size_t total, bool enabled)
    : total_(total), enabled_(enabled && total > 1 && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Clear(); }

void Progress::Advance(std::string_view lastName) {
  ++done_;
  if (enabled_) Draw(lastName);
}

void Progress::Clear() {
  // Without a drawn bar no escape codes go out, so redirected output stays plain.
  if (!drawn_) return;
  WriteToStandardError("\r\033[K");
  drawn_ = false;
}

void Progress::Draw(std::string_view name) {
  WriteToStandardError("\r\033[K" + ProgressLine(done_, total_, name, TerminalColumns()));
  drawn_ = true;
}

}  // namespace jw::jwconvert
