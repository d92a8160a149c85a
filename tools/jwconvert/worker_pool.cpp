#include "tools/jwconvert/worker_pool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/limits.h"
#include "convert/report_record.h"
#include "tools/jwconvert/answer_record.h"

namespace jw::jwconvert {
namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
  pid_t pid = -1;
  int socket = -1;                  // tasks go out, answer lines come back
  std::optional<std::size_t> task;  // the task it is working on
  Clock::time_point started;
  std::optional<Clock::time_point> deadline;
  std::string answer;  // what has come back of the current task's answer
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

// A task number, with the output descriptor passed along when there is one.
bool SendTask(int socket, std::size_t task, int fd) {
  std::uint64_t number = task;
  iovec data{&number, sizeof number};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  for (;;) {
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(sizeof number)) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

// The next task, or nothing once the parent has no more.
std::optional<std::size_t> ReceiveTask(int socket, int& fd) {
  std::uint64_t number = 0;
  iovec data{&number, sizeof number};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = 0;
  do {
    got = ::recvmsg(socket, &message, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof number)) return std::nullopt;
  fd = -1;
  for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h))
    if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS)
      std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
  return static_cast<std::size_t>(number);
}

[[noreturn]] void RunWorker(int socket, const WorkerCallbacks& callbacks) {
  // A reader that went away shows as a write error of this document, not as a silent death.
  ::signal(SIGPIPE, SIG_IGN);
  const auto answer = [socket](const convert::Outcome& outcome, AfterAnswer then) {
    WriteAll(socket, EncodeAnswer(outcome, then));
  };
  // The parent then waits for this worker to end instead of handing it another task.
  const auto endNow = [&answer](const convert::Outcome& outcome) {
    answer(outcome, AfterAnswer::kEnd);
    // No exit handlers and no flushing of stdio buffers inherited from the parent.
    ::_exit(0);
  };
  int fd = -1;
  while (const auto task = ReceiveTask(socket, fd)) {
    convert::Outcome outcome;
    try {
      outcome = callbacks.work(*task, fd, endNow);
    } catch (const std::exception& e) {
      outcome = convert::Outcome::Failed(host::ErrorCategory::kIo, e.what());
    }
    if (fd >= 0) ::close(fd);
    answer(outcome, AfterAnswer::kGoOn);
  }
  ::_exit(0);
}

convert::Outcome Crashed(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return convert::Outcome::Failed(
        host::ErrorCategory::kDamaged,
        fmt::format("crashed while converting (signal {}: {})", sig, ::strsignal(sig)));
  }
  return convert::Outcome::Failed(host::ErrorCategory::kDamaged,
                                  fmt::format("crashed while converting (exit status {})",
                                              WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

int Reap(Worker& w) {
  ::close(w.socket);
  int status = 0;
  while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The outcome of a worker that is gone, whatever it managed to answer before.
convert::Outcome Lost(Worker& w, double timeoutSeconds) {
  const int status = Reap(w);
  if (w.timedOut)
    return convert::Outcome::Failed(host::ErrorCategory::kLimitExceeded,
                                    convert::TimeLimitMessage(timeoutSeconds));
  return Crashed(status);
}

std::optional<Worker> StartWorker(const WorkerCallbacks& callbacks, std::vector<Worker>& pool) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(pair[0]);
    // The other workers' sockets belong to them; holding them would keep them from seeing the
    // parent end.
    for (const Worker& other : pool) ::close(other.socket);
    RunWorker(pair[1], callbacks);
  }
  ::close(pair[1]);
  Worker w;
  w.pid = pid;
  w.socket = pair[0];
  return w;
}

}  // namespace

void RunInWorkers(std::size_t count, unsigned jobs, double timeoutSeconds,
                  const WorkerCallbacks& callbacks) {
  if (jobs == 0) jobs = 1;
  std::vector<Worker> pool;
  std::size_t next = 0;
  const auto done = [&](std::size_t task, convert::Outcome outcome, Clock::time_point started) {
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    callbacks.finish(task, outcome);
  };
  const auto busy = [&] {
    return std::ranges::count_if(pool, [](const Worker& w) { return w.task.has_value(); });
  };

  while (next < count || busy() > 0) {
    // Hand out tasks to idle workers, starting workers up to `jobs`.
    while (next < count && busy() < static_cast<std::ptrdiff_t>(jobs)) {
      const std::size_t task = next++;
      const auto started = Clock::now();
      if (auto early = callbacks.prepare(task)) {
        done(task, std::move(*early), started);
        continue;
      }
      // A worker that cannot take the task has ended; a fresh one gets it.
      bool handedOut = false;
      for (int attempt = 0; attempt < 2 && !handedOut; ++attempt) {
        auto idle = std::ranges::find_if(pool, [](const Worker& w) { return !w.task; });
        if (idle == pool.end()) {
          auto fresh = StartWorker(callbacks, pool);
          if (!fresh) break;
          pool.push_back(std::move(*fresh));
          idle = pool.end() - 1;
        }
        if (SendTask(idle->socket, task, callbacks.outputFd ? callbacks.outputFd(task) : -1)) {
          Worker& w = *idle;
          w.task = task;
          w.started = started;
          w.answer.clear();
          w.timedOut = false;
          w.deadline.reset();
          if (timeoutSeconds > 0)
            w.deadline = started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeoutSeconds));
          handedOut = true;
        } else {
          Reap(*idle);
          pool.erase(idle);
        }
      }
      if (!handedOut)
        done(task,
             convert::Outcome::Failed(
                 host::ErrorCategory::kIo,
                 fmt::format("cannot start a worker: {}", std::strerror(errno))),
             started);
    }
    if (busy() == 0) continue;

    // Wait for an answer, an exit or the nearest deadline.
    int waitMs = -1;
    const auto now = Clock::now();
    for (const auto& w : pool) {
      if (!w.task || !w.deadline) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*w.deadline - now).count() + 1;
      const int ms = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
      waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    }
    std::vector<pollfd> polls;
    std::vector<std::size_t> polled;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      if (!pool[i].task) continue;
      polls.push_back({pool[i].socket, POLLIN, 0});
      polled.push_back(i);
    }
    const int ready = ::poll(polls.data(), polls.size(), waitMs);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");

    std::vector<std::size_t> gone;
    for (std::size_t k = 0; k < polls.size(); ++k) {
      Worker& w = pool[polled[k]];
      bool ended = false;
      if (ready > 0 && (polls[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[4096];
        const ssize_t n = ::read(w.socket, buf, sizeof buf);
        if (n > 0)
          w.answer.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
          ended = true;
      }
      bool garbled = false;
      if (const auto answer = DecodeAnswer(w.answer, garbled)) {
        w.answer.erase(0, answer->size);
        const std::size_t task = *w.task;
        w.task.reset();
        done(task, answer->outcome, w.started);
        if (answer->then == AfterAnswer::kEnd || ended) {
          Reap(w);
          w.socket = -1;
          gone.push_back(polled[k]);
        }
        continue;
      }
      if (garbled) {
        ended = true;  // the worker cannot be trusted with more
        ::kill(w.pid, SIGKILL);
      }
      if (!ended && w.deadline && Clock::now() >= *w.deadline) {
        ::kill(w.pid, SIGKILL);
        w.timedOut = true;
        ended = true;
      }
      if (ended) {
        const std::size_t task = *w.task;
        done(task, Lost(w, timeoutSeconds), w.started);
        w.task.reset();
        w.socket = -1;
        gone.push_back(polled[k]);
      }
    }
    std::sort(gone.rbegin(), gone.rend());
    for (const std::size_t i : gone) pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // No more tasks: closing the sockets tells the workers to end.
  for (Worker& w : pool) Reap(w);
}

}  // namespace jw::jwconvert
