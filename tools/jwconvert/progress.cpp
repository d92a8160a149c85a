/*
 * Counts finished tasks and redraws one status line in place on stderr; drawn_ tells whether a bar
 * is on screen, so clearing with nothing drawn prints nothing.
 */
#include "tools/jwconvert/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <string>

namespace jw::jwconvert {
namespace {
constexpr std::size_t kBarWidth = 30;
constexpr std::size_t kNameWidth = 36;
}  // namespace

Progress::Progress(std::size_t total, bool enabled)
    : total_(total), enabled_(enabled && total > 1 && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Clear(); }

void Progress::Advance(std::string_view lastName) {
  ++done_;
  if (enabled_) Draw(lastName);
}

void Progress::Clear() {
  if (!drawn_) return;
  fmt::print(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

void Progress::Draw(std::string_view name) {
  // Division rounds down, so the bar is full only once done_ reaches total_: 7 of 9 gives 7 * 30 /
  // 9 = 23 marks. done_ must not exceed total_, or the padding width below wraps around.
  const std::size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
  std::string shown(name);
  if (shown.size() > kNameWidth) shown = "..." + shown.substr(shown.size() - (kNameWidth - 3));
  fmt::print(stderr, "\r\033[K[{}{}] {}/{} {}", std::string(filled, '#'),
             std::string(kBarWidth - filled, ' '), done_, total_, shown);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace jw::jwconvert
