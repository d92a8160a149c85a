// Converting and reading documents in worker processes (jwfilter-worker), the Python package's
// default: a document that runs too long, grows too large or crashes the reader ends only its
// worker, and the time limit holds wherever the filter is. Workers are kept between calls, a few
// per core, and replaced when a document ends one; one call uses one worker, so threads convert
// in parallel. Nothing here touches Python objects: the caller passes how to ask whether the
// user interrupted (it is asked about every 100 ms while a worker is busy).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "src/reading.h"
#include "workers/worker_process.h"

namespace jw::python {

// What a worker's call runs under: `timeoutSeconds` and `maxMemory` bytes, 0 meaning no limit.
struct WorkerLimits {
  double timeoutSeconds = 0;
  std::uint64_t maxMemory = 0;
};

// True when the call is to stop now (e.g. Ctrl-C).
using InterruptCheck = std::function<bool()>;
// Thrown when an InterruptCheck said stop; the worker has been ended.
struct Interrupted {};

// What Convert() gives, from a worker. Throws Failure or Interrupted.
ConvertResult ConvertIsolated(const host::FilterLibrary& filter, const Source& source,
                              const ConvertOptions& options, const WorkerLimits& limits,
                              const InterruptCheck& interrupted);

class WorkerCall;

// Ends the workers that wait for calls, for the interpreter's exit: workers that die with the
// process leave their scratch directories behind.
void EndIdleWorkers();

// EventReader's steps, from a worker. The time limit counts the worker's time, not the time the
// caller takes between steps. A reader dropped before the end ends its worker.
class IsolatedEventReader {
 public:
  // Opens the document in a worker. Throws Failure or Interrupted.
  IsolatedEventReader(const host::FilterLibrary& filter, const Source& source,
                      std::size_t maxPending, bool salvage, const WorkerLimits& limits,
                      const InterruptCheck& interrupted);
  ~IsolatedEventReader();
  IsolatedEventReader(const IsolatedEventReader&) = delete;
  IsolatedEventReader& operator=(const IsolatedEventReader&) = delete;

  // As EventReader::Next. Throws Failure or Interrupted.
  bool Next(std::vector<Event>& out, const InterruptCheck& interrupted);
  // What the reading warned of, once it has ended.
  const std::vector<std::string>& warnings() const noexcept { return warnings_; }

 private:
  std::unique_ptr<WorkerCall> call_;  // none once the document has ended
  std::vector<std::string> warnings_;
};

}  // namespace jw::python
