#include "src/isolated.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "convert/service/limits.h"
#include "src/worker_protocol.h"
#include "workers/frame.h"
#include "workers/worker_pool.h"

namespace jw::python {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 100;  // how often a busy call asks whether the user interrupted it
constexpr const char* kWorkerName = "jwfilter-worker";

// The worker executable: $JWFILTER_WORKER, else the one next to this module.
std::string WorkerProgram() {
  if (const char* env = std::getenv("JWFILTER_WORKER"); env != nullptr && *env != '\0') return env;
  return (ModuleDirectory() / kWorkerName).string();
}

// Starts the workers from one thread that lives as long as the process, since a worker is tied to
// the thread that starts it (it dies when that thread ends) and the callers' threads come and go.
class StartingThread {
 public:
  StartingThread() {
    std::thread([this] { Serve(); }).detach();
  }

  // Throws Failure.
  workers::WorkerProcess Start(const std::string& filterPath) {
    Job job;
    job.program = WorkerProgram();
    job.filterPath = filterPath;
    std::unique_lock guard(mutex_);
    jobs_.push_back(&job);
    changed_.notify_all();
    changed_.wait(guard, [&job] { return job.done; });
    if (!job.result)
      throw Failure{host::ErrorCategory::kIo,
                    host::SystemError(job.program, "cannot start a worker", job.err).what(),
                    job.err,
                    job.program,
                    {}};
    return std::move(*job.result);
  }

 private:
  struct Job {
    std::string program, filterPath;
    std::optional<workers::WorkerProcess> result;
    int err = 0;
    bool done = false;
  };

  [[noreturn]] void Serve() {
    std::unique_lock guard(mutex_);
    for (;;) {
      changed_.wait(guard, [this] { return !jobs_.empty(); });
      Job* job = jobs_.front();
      jobs_.pop_front();
      if (::access(job->program.c_str(), X_OK) != 0) {
        job->err = errno;
      } else {
        job->result = workers::SpawnWorker(job->program, {job->filterPath});
        job->err = job->result ? 0 : errno;
      }
      job->done = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job*> jobs_;
};

// The workers of this process, a few per core kept idle between calls. The filter is the
// process's one library, so the first call's path is every call's.
struct ProcessWorkers {
  explicit ProcessWorkers(std::string path)
      : filterPath(std::move(path)),
        pool([this](const std::vector<int>&) { return std::optional(starter.Start(filterPath)); },
             std::max(2u, std::thread::hardware_concurrency())) {}

  const pid_t owner = ::getpid();
  const std::string filterPath;
  StartingThread starter;
  workers::WorkerPool pool;
};

// This process's workers (made for `filterPath` if there are none yet), or none when `make` is
// false and there are none. A child made by fork() gets its own, as the workers and the starting
// thread belong to its parent, which is left alone: they are never destroyed.
workers::WorkerPool* FindPool(bool make, const std::string& filterPath = {}) {
  static std::mutex lock;
  static ProcessWorkers* workers = nullptr;
  const std::lock_guard guard(lock);
  if (workers != nullptr && workers->owner != ::getpid()) workers = nullptr;
  if (workers == nullptr && make) workers = new ProcessWorkers(filterPath);
  return workers == nullptr ? nullptr : &workers->pool;
}

workers::WorkerPool& Pool(const std::string& filterPath) { return *FindPool(true, filterPath); }

// An idle worker, or a new one. Throws Failure.
workers::WorkerProcess TakeWorker(const std::string& filterPath) {
  // The starter throws rather than come back empty.
  return std::move(*Pool(filterPath).Take());
}

}  // namespace

void EndIdleWorkers() {
  if (workers::WorkerPool* pool = FindPool(false)) pool->EndIdleWorkers();
}

// One call's use of one worker: what is sent, what comes back, and the time it took, against the
// time limit. A call that does not finish ends its worker.
class WorkerCall {
 public:
  WorkerCall(const host::FilterLibrary& filter, const Source& source, double timeoutSeconds)
      : name_(source.name),
        path_(source.path.value_or("")),
        timeout_(timeoutSeconds),
        filterPath_(filter.path().string()),
        worker_(TakeWorker(filterPath_)) {}
  ~WorkerCall() {
    if (worker_.pid > 0) Kill();
  }
  WorkerCall(const WorkerCall&) = delete;
  WorkerCall& operator=(const WorkerCall&) = delete;

  // Sends the request and the document. A worker that ended while it waited in the pool is
  // replaced once.
  void Start(const protocol::Request& request, std::string_view bytes) {
    const std::string payload = protocol::EncodeRequest(request);
    for (int attempt = 0;; ++attempt) {
      if (workers::WriteFrame(worker_.socket, protocol::kRequest, payload) &&
          (request.source.path || workers::WriteFrame(worker_.socket, protocol::kDocument, bytes)))
        return;
      if (attempt > 0) Lost();
      Pool(filterPath_).Discard(worker_);
      worker_ = TakeWorker(filterPath_);
    }
  }

  void Send(char tag) {
    if (!workers::WriteFrame(worker_.socket, tag)) Lost();
  }

  workers::Frame Receive(const InterruptCheck& interrupted) {
    char header[workers::kFrameHeaderSize];
    Fill(header, sizeof header, interrupted);
    const workers::FrameHeader parsed = workers::ParseFrameHeader(header);
    workers::Frame frame;
    frame.tag = parsed.tag;
    frame.payload.resize(parsed.size);
    Fill(frame.payload.data(), parsed.size, interrupted);
    return frame;
  }

  // The worker answered in full: it goes back to the pool.
  void Finish() { Pool(filterPath_).Give(std::move(worker_)); }

  // The worker answered and ends: it is waited for, not reused.
  void End() { Pool(filterPath_).Discard(worker_); }

  // The worker answered what it must not: it cannot be trusted with more.
  [[noreturn]] void Garbled() {
    Kill();
    throw Failure{
        host::ErrorCategory::kIo, name_ + ": the worker's answer cannot be read", 0, path_, {}};
  }

 private:
  void Fill(char* p, std::size_t n, const InterruptCheck& interrupted) {
    while (n > 0) {
      int waitMs = kSliceMs;
      if (timeout_ > 0) {
        const double left = timeout_ - std::chrono::duration<double>(used_).count();
        if (left <= 0) TimedOut();
        waitMs = std::min(waitMs, static_cast<int>(left * 1000) + 1);
      }
      pollfd poll{worker_.socket, POLLIN, 0};
      const auto started = Clock::now();
      const int ready = ::poll(&poll, 1, waitMs);
      used_ += Clock::now() - started;
      if (ready > 0) {
        const ssize_t got = ::recv(worker_.socket, p, n, MSG_DONTWAIT);
        if (got > 0) {
          p += got;
          n -= static_cast<std::size_t>(got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          Lost();
        }
      } else if (interrupted && interrupted()) {
        Kill();
        throw Interrupted{};
      }
    }
  }

  [[noreturn]] void TimedOut() {
    Kill();
    throw Failure{host::ErrorCategory::kLimitExceeded,
                  name_ + ": " + convert::TimeLimitMessage(timeout_, "timeout"),
                  0,
                  path_,
                  {}};
  }

  // The worker ended without answering: it crashed, or something killed it.
  [[noreturn]] void Lost() {
    const int status = Pool(filterPath_).Discard(worker_);
    throw Failure{host::ErrorCategory::kDamaged,
                  name_ + ": " + workers::CrashedOutcome(status).message,
                  0,
                  path_,
                  {}};
  }

  void Kill() { Pool(filterPath_).Discard(worker_); }

  std::string name_, path_;
  double timeout_;
  Clock::duration used_{};
  std::string filterPath_;
  workers::WorkerProcess worker_;
};

namespace {

protocol::Request RequestFor(protocol::Request::Mode mode, const Source& source) {
  protocol::Request request;
  request.mode = mode;
  request.source = source;
  request.source.bytes = {};
  if (source.path && !source.path->starts_with('/')) {
    std::error_code ec;
    request.directory = std::filesystem::current_path(ec).string();
  }
  return request;
}

}  // namespace

ConvertResult ConvertIsolated(const host::FilterLibrary& filter, const Source& source,
                              const ConvertOptions& options, const WorkerLimits& limits,
                              const InterruptCheck& interrupted) {
  WorkerCall call(filter, source, limits.timeoutSeconds);
  protocol::Request request = RequestFor(protocol::Request::Mode::kConvert, source);
  request.convert = options;
  request.maxMemory = limits.maxMemory;
  call.Start(request, source.bytes);
  workers::Frame frame = call.Receive(interrupted);
  if (frame.tag == protocol::kFailure) {
    call.Finish();
    throw protocol::DecodeFailure(frame.payload);
  }
  if (frame.tag == protocol::kFailureAndEnd) {
    call.End();
    throw protocol::DecodeFailure(frame.payload);
  }
  if (frame.tag != protocol::kOutput) call.Garbled();
  ConvertResult result;
  result.output = std::move(frame.payload);
  const workers::Frame counts = call.Receive(interrupted);
  if (counts.tag != protocol::kCounts) call.Garbled();
  result.outcome = protocol::DecodeCounts(counts.payload);
  call.Finish();
  return result;
}

IsolatedEventReader::IsolatedEventReader(const host::FilterLibrary& filter, const Source& source,
                                         std::size_t maxPending, bool salvage,
                                         const WorkerLimits& limits,
                                         const InterruptCheck& interrupted)
    : call_(std::make_unique<WorkerCall>(filter, source, limits.timeoutSeconds)) {
  protocol::Request request = RequestFor(protocol::Request::Mode::kEvents, source);
  request.maxPending = maxPending;
  request.maxMemory = limits.maxMemory;
  request.convert.salvage = salvage;
  call_->Start(request, source.bytes);
  const workers::Frame frame = call_->Receive(interrupted);
  if (frame.tag == protocol::kFailure || frame.tag == protocol::kFailureAndEnd) {
    if (frame.tag == protocol::kFailure)
      call_->Finish();
    else
      call_->End();
    call_.reset();
    throw protocol::DecodeFailure(frame.payload);
  }
  if (frame.tag != protocol::kOpened) call_->Garbled();
}

IsolatedEventReader::~IsolatedEventReader() = default;

bool IsolatedEventReader::Next(std::vector<Event>& out, const InterruptCheck& interrupted) {
  out.clear();
  if (!call_) return false;
  call_->Send(protocol::kNextStep);
  const workers::Frame frame = call_->Receive(interrupted);
  switch (frame.tag) {
    case protocol::kEvents:
      protocol::DecodeEvents(frame.payload, out);
      return true;
    case protocol::kEnded:
      warnings_ = protocol::DecodeWarnings(frame.payload);
      call_->Finish();
      call_.reset();
      return false;
    case protocol::kFailure:
      call_->Finish();
      call_.reset();
      throw protocol::DecodeFailure(frame.payload);
    case protocol::kFailureAndEnd:
      call_->End();
      call_.reset();
      throw protocol::DecodeFailure(frame.payload);
    default:
      call_->Garbled();
  }
}

}  // namespace jw::python
