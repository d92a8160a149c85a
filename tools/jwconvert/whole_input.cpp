/*
 * Collects an input of unknown length in memory by alternating poll and read until read reports
 * the end. Each round first checks for a stop signal and for the deadline, so neither a silent nor
 * an endless input escapes them. Any exit other than the end of input returns a failed outcome
 * carrying the display name, and the bytes gathered so far are dropped.
 */
#include "tools/jwconvert/whole_input.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/error.h"
#include "tools/jwconvert/interrupt.h"
#include "tools/jwconvert/plan.h"

namespace jw::jwconvert {
namespace {

using Clock = std::chrono::steady_clock;

convert::Outcome Failure(host::ErrorCategory category, const std::string& name,
                         const std::string& what) {
  return convert::Outcome::Failed(category, fmt::format("{}: {}", name, what));
}

}  // namespace

std::string InputName(const std::filesystem::path& path) {
  return path == kStandardInputName ? "standard input" : path.string();
}

std::variant<std::vector<std::uint8_t>, convert::Outcome> ReadWhole(
    const std::filesystem::path& path, std::uint64_t maxBytes, double waitSeconds) {
  const std::string name = InputName(path);
  const bool standardInput = path == kStandardInputName;
  // Non-blocking, so that opening a FIFO does not wait for a writer and reading never blocks
  // past the deadline.
  const int fd =
      standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return Failure(host::ErrorCategory::kIo, name,
                   fmt::format("cannot open: {}", std::strerror(errno)));
  // Closes the descriptor on every return path, except standard input, which was not opened here.
  struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd, !standardInput};

  // One deadline covers the whole read and arriving data does not extend it: with 5 s, an input
  // that trickles for 6 s fails.
  const auto deadline =
      waitSeconds > 0
          ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(waitSeconds)))
          : std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    if (StopSignal() != 0) return Failure(host::ErrorCategory::kIo, name, "interrupted");
    int waitMs = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0)
        return Failure(
            host::ErrorCategory::kLimitExceeded, name,
            fmt::format("stopped: the input did not end within {} s (--timeout)", waitSeconds));
      // The cap keeps the value within int; a wait cut short by it just goes round the loop again.
      waitMs = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    // Polling first matters for a FIFO nobody has opened for writing: a non-blocking read of it
    // returns 0 at once, which would pass for the end of input.
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready < 0) {
      // Going round again reaches the stop check, so a signal that broke the wait is acted on.
      if (errno == EINTR) continue;
      return Failure(host::ErrorCategory::kIo, name,
                     fmt::format("cannot read: {}", std::strerror(errno)));
    }
    if (ready == 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return Failure(host::ErrorCategory::kIo, name,
                     fmt::format("cannot read: {}", std::strerror(errno)));
    }
    // Checked before appending, so the buffer never grows past the limit. Exactly the limit is
    // accepted: with 100 allowed, 60 + 40 passes and 60 + 41 fails.
    if (maxBytes != 0 && bytes.size() + static_cast<std::size_t>(got) > maxBytes)
      return Failure(host::ErrorCategory::kLimitExceeded, name,
                     fmt::format("stopped: the input exceeds {} bytes (--max-input)", maxBytes));
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace jw::jwconvert
