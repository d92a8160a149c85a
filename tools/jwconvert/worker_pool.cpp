#include "tools/jwconvert/worker_pool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace jw::jwconvert {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  std::size_t task = 0;
  pid_t pid = -1;
  int pipe = -1;
  Clock::time_point started;
  std::optional<Clock::time_point> deadline;
  std::string answer;
  bool timedOut = false;
};

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
}

[[noreturn]] void RunWorker(std::size_t task, int answerFd, const WorkerCallbacks& callbacks) {
  // A reader that went away shows as a write error of this document, not as a silent death.
  ::signal(SIGPIPE, SIG_IGN);
  const auto endNow = [answerFd](const Outcome& outcome) {
    WriteAll(answerFd,
             ToJson(outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    ::close(answerFd);
    // No exit handlers and no flushing of stdio buffers inherited from the parent.
    ::_exit(0);
  };
  Outcome outcome;
  try {
    outcome = callbacks.work(task, endNow);
  } catch (const std::exception& e) {
    outcome = Outcome::Failed(host::ErrorCategory::kIo, e.what());
  }
  endNow(outcome);
  std::abort();
}

Outcome Crashed(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return Outcome::Failed(
        host::ErrorCategory::kDamaged,
        fmt::format("crashed while converting (signal {}: {})", sig, ::strsignal(sig)));
  }
  return Outcome::Failed(host::ErrorCategory::kDamaged,
                         fmt::format("crashed while converting (exit status {})",
                                     WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

Outcome Collect(Running& r, double timeoutSeconds) {
  int status = 0;
  while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(r.pipe);
  if (r.timedOut)
    return Outcome::Failed(
        host::ErrorCategory::kLimitExceeded,
        fmt::format("stopped: converting took longer than {} s (--timeout)", timeoutSeconds));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !r.answer.empty()) {
    const auto json = nlohmann::json::parse(r.answer, nullptr, false);
    if (!json.is_discarded() && json.is_object()) return OutcomeFromJson(json);
  }
  return Crashed(status);
}

}  // namespace

void RunInWorkers(std::size_t count, unsigned jobs, double timeoutSeconds,
                  const WorkerCallbacks& callbacks) {
  if (jobs == 0) jobs = 1;
  std::vector<Running> running;
  std::size_t next = 0;
  const auto done = [&](std::size_t task, Outcome outcome, Clock::time_point started) {
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    callbacks.finish(task, outcome);
  };

  while (next < count || !running.empty()) {
    while (next < count && running.size() < jobs) {
      const std::size_t task = next++;
      const auto started = Clock::now();
      if (auto early = callbacks.prepare(task)) {
        done(task, std::move(*early), started);
        continue;
      }
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        done(task,
             Outcome::Failed(host::ErrorCategory::kIo,
                             fmt::format("cannot start a worker: {}", std::strerror(errno))),
             started);
        continue;
      }
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        done(task,
             Outcome::Failed(host::ErrorCategory::kIo,
                             fmt::format("cannot start a worker: {}", std::strerror(err))),
             started);
        continue;
      }
      if (pid == 0) {
        ::close(fds[0]);
        RunWorker(task, fds[1], callbacks);
      }
      ::close(fds[1]);
      Running r;
      r.task = task;
      r.pid = pid;
      r.pipe = fds[0];
      r.started = started;
      if (timeoutSeconds > 0)
        r.deadline = started + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(timeoutSeconds));
      running.push_back(std::move(r));
    }
    if (running.empty()) continue;

    // Wait for an answer, an exit or the nearest deadline.
    int waitMs = -1;
    const auto now = Clock::now();
    for (const auto& r : running) {
      if (!r.deadline) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*r.deadline - now).count() + 1;
      const int ms = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
      waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    }
    std::vector<pollfd> polls;
    for (const auto& r : running) polls.push_back({r.pipe, POLLIN, 0});
    const int ready = ::poll(polls.data(), polls.size(), waitMs);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");

    std::vector<Running> still;
    for (std::size_t i = 0; i < running.size(); ++i) {
      Running& r = running[i];
      bool ended = false;
      if (ready > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[4096];
        const ssize_t n = ::read(r.pipe, buf, sizeof buf);
        if (n > 0)
          r.answer.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
          ended = true;
      }
      if (!ended && r.deadline && Clock::now() >= *r.deadline) {
        ::kill(r.pid, SIGKILL);
        r.timedOut = true;
        ended = true;
      }
      if (ended) {
        Outcome outcome = Collect(r, timeoutSeconds);
        done(r.task, std::move(outcome), r.started);
      } else {
        still.push_back(std::move(r));
      }
    }
    running = std::move(still);
  }
}

}  // namespace jw::jwconvert
