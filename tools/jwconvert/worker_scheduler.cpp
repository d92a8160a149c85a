#include "tools/jwconvert/worker_scheduler.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/service/limits.h"
#include "convert/service/outcome.h"
#include "tools/jwconvert/interrupt.h"
#include "workers/frame.h"
#include "workers/result_record.h"
#include "workers/worker_pool.h"
#include "workers/worker_process.h"

namespace jw::jwconvert {
namespace {

using Clock = std::chrono::steady_clock;

// Tasks a worker holds at once: the one it works on and those waiting in its socket, so that it
// goes on to the next as soon as it answers instead of waiting for the parent to take the answer
// and hand out another. A waiting one starts its time when the one before is answered. Two while
// the worker's tasks take a while; for short ones as many as take about kQueuedTime, up to
// kMaxTasksHeld, handed over in one write once half of them are done: the parent then writes once
// for many small documents, and no worker is left with a long queue when the others run out of
// work.
constexpr std::size_t kTasksHeld = 2;
constexpr std::size_t kMaxTasksHeld = 16;
constexpr auto kQueuedTime = std::chrono::milliseconds(2);
// A task's frame: its number and the file the worker is to create, with the output descriptor
// passed along when there is one. The answers are result records.
constexpr char kTaskTag = 'T';
constexpr std::size_t kNoWorker = static_cast<std::size_t>(-1);

std::string TaskPayload(std::size_t task, const TaskOutput& output) {
  const std::uint64_t number = task;
  std::string payload(reinterpret_cast<const char*>(&number), sizeof number);
  payload += output.file;
  return payload;
}

// Writes `bytes` whole, or as much as went before the other end went away; returns how much.
std::size_t WriteCounting(int socket, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

// The next task, or nothing once the parent has no more.
std::optional<std::size_t> ReceiveTask(int socket, TaskOutput& output) {
  workers::Frame frame;
  if (!workers::ReadFrame(socket, frame)) return std::nullopt;
  output.fd = frame.descriptor;
  std::uint64_t number = 0;
  if (frame.tag != kTaskTag || frame.payload.size() < sizeof number) return std::nullopt;
  std::memcpy(&number, frame.payload.data(), sizeof number);
  output.file.assign(frame.payload, sizeof number);
  return static_cast<std::size_t>(number);
}

[[noreturn]] void RunWorker(int socket, TaskRunner& runner) {
  // A reader that went away shows as a write error (EPIPE), which the parent meets as a closed
  // pipe, not as a silent death of this worker.
  ::signal(SIGPIPE, SIG_IGN);
  IgnoreStopSignals();
  // The write error travels as the record's system error.
  const auto answer = [socket](const TaskResult& result, char tag) {
    workers::WriteFrame(socket, tag, workers::EncodeResult(result.outcome, result.writeError));
  };
  // The parent then waits for this worker to end instead of handing it another task.
  const auto endNow = [&answer](const TaskResult& result) {
    answer(result, workers::kResultAndEndTag);
    // No exit handlers and no flushing of stdio buffers inherited from the parent.
    ::_exit(0);
  };
  TaskOutput output;
  while (const auto task = ReceiveTask(socket, output)) {
    TaskResult result;
    try {
      result = runner.Work(*task, output, endNow);
    } catch (const std::bad_alloc&) {
      // Out of memory around the conversion (its output file, its request): the limit it is.
      result = {convert::Outcome::Failed(host::ErrorCategory::kLimitExceeded,
                                         convert::OutOfMemoryReason())};
    } catch (const std::exception& e) {
      result = {convert::Outcome::Failed(host::ErrorCategory::kIo, e.what())};
    }
    if (output.fd >= 0) ::close(output.fd);
    answer(result, workers::kResultTag);
  }
  ::_exit(0);
}

struct Worker {
  workers::WorkerProcess process;  // its pid, its socket (tasks go out, answers come back)
  std::deque<std::size_t> tasks;   // handed to it, in order: the first is the one it works on
  Clock::time_point started;       // of the first task
  std::optional<Clock::time_point> deadline;
  std::string answer;  // what has come back of the first task's answer
  bool timedOut = false;
  Clock::duration lastTask{};  // how long its last answered task took; zero before the first
};

// Hands the tasks to the workers it takes from `workers_`, a few at a time, and collects their
// answers.
class Scheduler {
 public:
  Scheduler(std::size_t count, unsigned jobs, double timeoutSeconds, TaskRunner& runner)
      : runner_(runner),
        count_(count),
        jobs_(jobs == 0 ? 1 : jobs),
        timeout_(timeoutSeconds),
        workers_(
            [this](const std::vector<int>& others) {
              return workers::ForkWorker([this](int socket) { RunWorker(socket, runner_); },
                                         others);
            },
            jobs_) {}

  void Run() {
    while ((TasksLeft() || Busy()) && !Stopping()) {
      HandOut();
      if (Busy() && !WaitAndCollect()) break;
    }
    End();
  }

 private:
  bool TasksLeft() const { return next_ < count_ || !returned_.empty(); }
  bool Busy() const {
    return std::ranges::any_of(pool_, [](const Worker& w) { return !w.tasks.empty(); });
  }
  bool Stopping() { return runner_.StopRequested(); }

  // First one task to each worker, starting workers up to `jobs`, so that all of them start;
  // then each is filled up to what it is to hold, once it holds half of that or less.
  void HandOut() {
    while (TasksLeft() && !Stopping()) {
      const auto found =
          std::ranges::find_if(pool_, [](const Worker& w) { return w.tasks.empty(); });
      const std::size_t worker = found == pool_.end() ? kNoWorker : found - pool_.begin();
      if (worker == kNoWorker && pool_.size() >= jobs_) break;
      const auto task = TakeTask();
      if (task && !HandTo(worker, {*task})) break;
    }
    for (std::size_t i = 0; i < pool_.size() && TasksLeft() && !Stopping(); ++i) {
      const std::size_t held = pool_[i].tasks.size();
      const std::size_t wanted = TasksToHold(pool_[i]);
      if (held == 0 || held > wanted / 2) continue;
      std::vector<std::size_t> tasks;
      while (held + tasks.size() < wanted && TasksLeft() && !Stopping())
        if (const auto task = TakeTask()) tasks.push_back(*task);
      // A busy worker never gives its place in the pool to another.
      if (!tasks.empty()) HandTo(i, std::move(tasks));
    }
  }

  static std::size_t TasksToHold(const Worker& w) {
    if (w.lastTask <= Clock::duration::zero()) return kTasksHeld;
    const auto fitting = static_cast<std::size_t>(
        std::chrono::duration_cast<Clock::duration>(kQueuedTime) / w.lastTask);
    return std::clamp(fitting, kTasksHeld, kMaxTasksHeld);
  }

  // The next task for a worker: one given back first, else a new one, which may end before it
  // reaches a worker.
  std::optional<std::size_t> TakeTask() {
    if (!returned_.empty()) {
      const std::size_t task = returned_.front();
      returned_.pop_front();
      return task;
    }
    const std::size_t task = next_++;
    const auto preparing = Clock::now();
    if (auto early = runner_.Prepare(task)) {
      Done(task, std::move(*early), preparing);
      return std::nullopt;
    }
    return task;
  }

  // Hands `tasks` to `worker` (kNoWorker: a fresh one). A worker that cannot take them has
  // ended, and a fresh one gets them. False when a busy worker could not: the tasks it did not
  // receive wait for another.
  bool HandTo(std::size_t worker, std::vector<std::size_t> tasks) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (worker == kNoWorker) {
        if (!StartWorker()) break;
        worker = pool_.size() - 1;
      }
      Worker& w = pool_[worker];
      const std::size_t received = Send(w.process.socket, tasks);
      if (received > 0 && w.tasks.empty()) {
        w.answer.clear();
        w.timedOut = false;
        StartFirst(w, Clock::now());
      }
      // What it received it may have started: its outcome is the worker's.
      w.tasks.insert(w.tasks.end(), tasks.begin(), tasks.begin() + received);
      tasks.erase(tasks.begin(), tasks.begin() + received);
      if (tasks.empty()) return true;
      if (!w.tasks.empty()) {
        // It is busy with another task: it is seen to end when its socket is read.
        ::kill(w.process.pid, SIGKILL);
        returned_.insert(returned_.begin(), tasks.begin(), tasks.end());
        return false;
      }
      workers_.Discard(w.process);
      pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(worker));
      worker = kNoWorker;
    }
    const std::string message = fmt::format("cannot start a worker: {}", std::strerror(errno));
    for (const std::size_t task : tasks)
      Done(task, convert::Outcome::Failed(host::ErrorCategory::kIo, message), Clock::now());
    return true;
  }

  // Sends the tasks' frames, those without a descriptor together in one write; returns how many
  // went whole before the worker went away.
  std::size_t Send(int socket, const std::vector<std::size_t>& tasks) {
    std::string frames;
    std::vector<std::size_t> ends;  // of each task's frame in `frames`
    std::size_t received = 0;
    const auto flush = [&] {
      const std::size_t sent = WriteCounting(socket, frames);
      for (const std::size_t end : ends) received += end <= sent ? 1 : 0;
      const bool whole = sent == frames.size();
      frames.clear();
      ends.clear();
      return whole;
    };
    for (const std::size_t task : tasks) {
      const TaskOutput output = runner_.OutputOf(task);
      const std::string payload = TaskPayload(task, output);
      if (output.fd < 0) {
        workers::AppendFrame(frames, kTaskTag, payload);
        ends.push_back(frames.size());
        continue;
      }
      if (!flush() || !workers::WriteFrame(socket, kTaskTag, payload, output.fd)) return received;
      ++received;
    }
    flush();
    return received;
  }

  bool StartWorker() {
    auto process = workers_.Take();
    if (!process) return false;
    pool_.emplace_back().process = std::move(*process);
    return true;
  }

  // Waits for an answer, an exit or the nearest deadline, and takes what came. False when the run
  // is to stop.
  bool WaitAndCollect() {
    std::vector<pollfd> polls;
    std::vector<std::size_t> polled;
    for (std::size_t i = 0; i < pool_.size(); ++i) {
      if (pool_[i].tasks.empty()) continue;
      polls.push_back({pool_[i].process.socket, POLLIN, 0});
      polled.push_back(i);
    }
    const int ready = ::poll(polls.data(), polls.size(), WaitMs());
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (Stopping()) return false;
    std::vector<std::size_t> gone;
    for (std::size_t k = 0; k < polls.size(); ++k) {
      const bool readable = ready > 0 && (polls[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      if (Collect(pool_[polled[k]], readable)) gone.push_back(polled[k]);
    }
    std::sort(gone.rbegin(), gone.rend());
    for (const std::size_t i : gone) pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }

  // Until the nearest deadline; -1 for none.
  int WaitMs() const {
    int waitMs = -1;
    const auto now = Clock::now();
    for (const auto& w : pool_) {
      if (w.tasks.empty() || !w.deadline) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*w.deadline - now).count() + 1;
      const int ms = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
      waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    }
    return waitMs;
  }

  // Reads what `w` sent and ends the tasks it answered. True when the worker is gone.
  bool Collect(Worker& w, bool readable) {
    bool ended = false;
    if (readable) {
      char buf[4096];
      const ssize_t n = ::read(w.process.socket, buf, sizeof buf);
      if (n > 0)
        w.answer.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        ended = true;
    }
    bool garbled = false;
    const bool endsHere = TakeAnswers(w, garbled);
    if (endsHere || (ended && w.tasks.empty())) {
      GiveBack(w);
      workers_.Discard(w.process);
      return true;
    }
    if (w.tasks.empty()) return false;
    if (garbled) ended = true;  // the worker cannot be trusted with more
    if (!ended && w.deadline && Clock::now() >= *w.deadline) {
      w.timedOut = true;
      ended = true;
    }
    if (!ended) return false;
    const std::size_t task = w.tasks.front();
    w.tasks.pop_front();
    convert::Outcome lost = Lost(w);
    runner_.Abandoned({&task, 1});
    Done(task, std::move(lost), w.started);
    GiveBack(w);
    return true;
  }

  // Every whole answer that came back, in order: each is the first task's. True when the worker
  // said it ends after one; `garbled` when what came cannot be an answer.
  bool TakeAnswers(Worker& w, bool& garbled) {
    while (!w.tasks.empty() && !w.answer.empty()) {
      const char tag = w.answer.front();
      if (tag != workers::kResultTag && tag != workers::kResultAndEndTag) {
        garbled = true;
        return false;
      }
      const auto frame = workers::PeekFrame(w.answer, workers::kMaxResultSize, garbled);
      if (!frame) return false;
      auto result = workers::DecodeResult(frame->payload);
      if (!result) {
        garbled = true;
        return false;
      }
      w.answer.erase(0, frame->size);
      const std::size_t task = w.tasks.front();
      w.tasks.pop_front();
      const Clock::time_point started = w.started;
      StartFirst(w, Clock::now());
      w.lastTask = w.started - started;
      Done(task, std::move(result->outcome), started, result->systemError);
      if (tag == workers::kResultAndEndTag) return true;
    }
    return false;
  }

  // Reads what a stopped worker's socket still holds, up to its end; the socket of a killed
  // process ends at once, and the bound only guards against one that some process still holds.
  void TakeLastAnswers(Worker& w) {
    char buf[4096];
    for (;;) {
      pollfd poll{w.process.socket, POLLIN, 0};
      const int ready = ::poll(&poll, 1, 1000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = ::read(w.process.socket, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      w.answer.append(buf, static_cast<std::size_t>(n));
    }
    bool garbled = false;
    TakeAnswers(w, garbled);
  }

  // The outcome of a worker that is gone, whatever it managed to answer before.
  convert::Outcome Lost(Worker& w) {
    const int status = workers_.Discard(w.process);
    if (w.timedOut)
      return convert::Outcome::Failed(host::ErrorCategory::kLimitExceeded,
                                      convert::TimeLimitMessage(timeout_));
    return workers::CrashedOutcome(status);
  }

  // The first task's time starts when the worker can start on it.
  void StartFirst(Worker& w, Clock::time_point now) const {
    w.started = now;
    w.deadline.reset();
    if (timeout_ > 0)
      w.deadline = now + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(timeout_));
  }

  // A worker that is gone gives back the tasks it had not started, to be handed out first.
  void GiveBack(Worker& w) {
    returned_.insert(returned_.begin(), w.tasks.begin(), w.tasks.end());
    w.tasks.clear();
  }

  void Done(std::size_t task, convert::Outcome outcome, Clock::time_point started,
            int writeError = 0) {
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    runner_.Finish(task, outcome, writeError);
  }

  void End() {
    // Workers still busy were stopped part-way: all are stopped before any is waited for.
    for (Worker& w : pool_)
      if (!w.tasks.empty()) ::kill(w.process.pid, SIGKILL);
    // A worker writes its documents' files itself, so an answer it sent before it was stopped
    // stands for a finished output: it is reported, not left without a line.
    for (Worker& w : pool_)
      if (!w.tasks.empty()) TakeLastAnswers(w);
    // No more tasks: the idle ones are told to end.
    std::vector<std::size_t> abandoned;
    for (Worker& w : pool_) {
      if (w.tasks.empty()) {
        workers_.Give(std::move(w.process));
        continue;
      }
      workers_.Discard(w.process);
      abandoned.insert(abandoned.end(), w.tasks.begin(), w.tasks.end());
    }
    if (!abandoned.empty()) runner_.Abandoned(abandoned);
    pool_.clear();
    workers_.EndIdleWorkers();
  }

  TaskRunner& runner_;
  std::size_t count_;
  std::size_t jobs_;
  double timeout_;
  workers::WorkerPool workers_;
  std::vector<Worker> pool_;  // the workers taken from workers_
  std::size_t next_ = 0;
  // Prepared tasks whose worker ended before it started them.
  std::deque<std::size_t> returned_;
};

}  // namespace

void RunInWorkers(std::size_t count, unsigned jobs, double timeoutSeconds, TaskRunner& runner) {
  Scheduler(count, jobs, timeoutSeconds, runner).Run();
}

}  // namespace jw::jwconvert
