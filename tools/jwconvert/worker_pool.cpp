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
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/service/limits.h"
#include "convert/service/report_record.h"
#include "convert/support/owned_temporary.h"
#include "tools/jwconvert/answer_record.h"
#include "tools/jwconvert/interrupt.h"
#include "workers/worker_process.h"

namespace jw::jwconvert {
namespace {

using Clock = std::chrono::steady_clock;

// Tasks a worker holds at once: the one it works on and the next, waiting in its socket, so that
// it goes on to the next as soon as it answers instead of waiting for the parent to take the
// answer and hand out another. The waiting one starts its time when the one before is answered.
constexpr std::size_t kTasksHeld = 2;

struct Worker {
  workers::WorkerProcess process;  // its pid, its socket (tasks go out, answers come back)
  std::deque<std::size_t> tasks;   // handed to it, in order: the first is the one it works on
  Clock::time_point started;       // of the first task
  std::optional<Clock::time_point> deadline;
  std::string answer;  // what has come back of the first task's answer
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
  IgnoreStopSignals();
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

int Reap(Worker& w) { return workers::Reap(w.process); }

// The outcome of a worker that is gone, whatever it managed to answer before.
convert::Outcome Lost(Worker& w, double timeoutSeconds) {
  const int status = Reap(w);
  if (w.timedOut)
    return convert::Outcome::Failed(host::ErrorCategory::kLimitExceeded,
                                    convert::TimeLimitMessage(timeoutSeconds));
  return workers::CrashedOutcome(status);
}

std::optional<Worker> StartWorker(const WorkerCallbacks& callbacks, std::vector<Worker>& pool) {
  std::vector<int> others;
  for (const Worker& other : pool) others.push_back(other.process.socket);
  auto process =
      workers::ForkWorker([&callbacks](int socket) { RunWorker(socket, callbacks); }, others);
  if (!process) return std::nullopt;
  Worker w;
  w.process = std::move(*process);
  return w;
}

}  // namespace

void RunInWorkers(std::size_t count, unsigned jobs, double timeoutSeconds,
                  const WorkerCallbacks& callbacks) {
  if (jobs == 0) jobs = 1;
  // Workers of runs that were killed could not remove their scratch directories.
  convert::RemoveOrphanedTemporaries(convert::TemporaryDirectory());
  std::vector<Worker> pool;
  std::size_t next = 0;
  // Prepared tasks whose worker ended before it started them, to be handed out again first.
  std::deque<std::size_t> returned;
  const auto done = [&](std::size_t task, convert::Outcome outcome, Clock::time_point started) {
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    callbacks.finish(task, outcome);
  };
  const auto busy = [&] {
    return std::ranges::any_of(pool, [](const Worker& w) { return !w.tasks.empty(); });
  };
  // The first task's time starts when the worker can start on it.
  const auto startFirst = [timeoutSeconds](Worker& w, Clock::time_point now) {
    w.started = now;
    w.deadline.reset();
    if (timeoutSeconds > 0)
      w.deadline = now + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(timeoutSeconds));
  };
  // A worker that is gone gives back the tasks it had not started.
  const auto giveBack = [&returned](Worker& w) {
    returned.insert(returned.begin(), w.tasks.begin(), w.tasks.end());
    w.tasks.clear();
  };

  const auto stopping = [&] { return callbacks.stopRequested && callbacks.stopRequested(); };
  while ((next < count || !returned.empty() || busy()) && !stopping()) {
    // Hand out tasks: first one to each worker, starting workers up to `jobs`, then a second.
    for (std::size_t held = 0; held < kTasksHeld; ++held) {
      while ((next < count || !returned.empty()) && !stopping()) {
        auto worker =
            std::ranges::find_if(pool, [held](const Worker& w) { return w.tasks.size() <= held; });
        if (worker == pool.end() && (held > 0 || pool.size() >= jobs)) break;
        const bool prepared = !returned.empty();
        const std::size_t task = prepared ? returned.front() : next;
        if (prepared) {
          returned.pop_front();
        } else {
          ++next;
          const auto preparing = Clock::now();
          if (auto early = callbacks.prepare(task)) {
            done(task, std::move(*early), preparing);
            continue;
          }
        }
        // A worker that cannot take the task has ended; a fresh one gets it.
        bool handedOut = false;
        for (int attempt = 0; attempt < 2 && !handedOut; ++attempt) {
          if (worker == pool.end()) {
            auto fresh = StartWorker(callbacks, pool);
            if (!fresh) break;
            pool.push_back(std::move(*fresh));
            worker = pool.end() - 1;
          }
          if (SendTask(worker->process.socket, task,
                       callbacks.outputFd ? callbacks.outputFd(task) : -1)) {
            Worker& w = *worker;
            if (w.tasks.empty()) {
              w.answer.clear();
              w.timedOut = false;
              startFirst(w, Clock::now());
            }
            w.tasks.push_back(task);
            handedOut = true;
          } else if (worker->tasks.empty()) {
            Reap(*worker);
            pool.erase(worker);
            worker = pool.end();
          } else {
            // It is busy with another task: it is seen to end when its socket is read.
            ::kill(worker->process.pid, SIGKILL);
            break;
          }
        }
        if (handedOut) continue;
        if (worker != pool.end()) {
          returned.push_front(task);
          break;
        }
        done(task,
             convert::Outcome::Failed(
                 host::ErrorCategory::kIo,
                 fmt::format("cannot start a worker: {}", std::strerror(errno))),
             Clock::now());
      }
    }
    if (!busy()) continue;

    // Wait for an answer, an exit or the nearest deadline.
    int waitMs = -1;
    const auto now = Clock::now();
    for (const auto& w : pool) {
      if (w.tasks.empty() || !w.deadline) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*w.deadline - now).count() + 1;
      const int ms = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
      waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    }
    std::vector<pollfd> polls;
    std::vector<std::size_t> polled;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      if (pool[i].tasks.empty()) continue;
      polls.push_back({pool[i].process.socket, POLLIN, 0});
      polled.push_back(i);
    }
    const int ready = ::poll(polls.data(), polls.size(), waitMs);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (stopping()) break;

    std::vector<std::size_t> gone;
    for (std::size_t k = 0; k < polls.size(); ++k) {
      Worker& w = pool[polled[k]];
      bool ended = false;
      if (ready > 0 && (polls[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[4096];
        const ssize_t n = ::read(w.process.socket, buf, sizeof buf);
        if (n > 0)
          w.answer.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
          ended = true;
      }
      // Every whole answer that came back, in order: each is the first task's.
      bool garbled = false;
      bool endsHere = false;
      while (!w.tasks.empty()) {
        const auto answer = DecodeAnswer(w.answer, garbled);
        if (!answer) break;
        w.answer.erase(0, answer->size);
        const std::size_t task = w.tasks.front();
        w.tasks.pop_front();
        const Clock::time_point started = w.started;
        startFirst(w, Clock::now());
        done(task, answer->outcome, started);
        if (answer->then == AfterAnswer::kEnd) {
          endsHere = true;
          break;
        }
      }
      if (endsHere || (ended && w.tasks.empty())) {
        giveBack(w);
        Reap(w);
        w.process.socket = -1;
        gone.push_back(polled[k]);
        continue;
      }
      if (w.tasks.empty()) continue;
      if (garbled) {
        ended = true;  // the worker cannot be trusted with more
        ::kill(w.process.pid, SIGKILL);
      }
      if (!ended && w.deadline && Clock::now() >= *w.deadline) {
        ::kill(w.process.pid, SIGKILL);
        w.timedOut = true;
        ended = true;
      }
      if (ended) {
        const std::size_t task = w.tasks.front();
        w.tasks.pop_front();
        done(task, Lost(w, timeoutSeconds), w.started);
        giveBack(w);
        w.process.socket = -1;
        gone.push_back(polled[k]);
      }
    }
    std::sort(gone.rbegin(), gone.rend());
    for (const std::size_t i : gone) pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Workers still busy were stopped part-way: they are ended before their temporaries go.
  for (Worker& w : pool)
    if (!w.tasks.empty()) ::kill(w.process.pid, SIGKILL);
  // No more tasks: closing the sockets tells the workers to end.
  for (Worker& w : pool) Reap(w);
}

}  // namespace jw::jwconvert
