// Runs tasks in forked worker processes, a few at a time, each under a time limit. A worker that
// crashes, exits without an answer or overruns its time never disturbs the parent or the other
// workers; its task is reported as failed and a fresh worker takes its place.
//
// Workers are forked once and then take one task after another, so a batch of many small
// documents is not held up by the parent forking a process per document.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "convert/service/outcome.h"

namespace jw::jwconvert {

// What a worker answers for a task.
struct TaskResult {
  convert::Outcome outcome;
  // The errno of the write of the task's output that failed, or 0. EPIPE says the output's reader
  // went away, which the parent meets as a closed pipe rather than as the document's failure.
  int writeError = 0;
};

// The steps of a task, each where the pool runs it.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // In the parent, before the task is handed to a worker. An outcome here ends the task without
  // a worker.
  virtual std::optional<convert::Outcome> Prepare(std::size_t task) = 0;
  // In the parent: a file descriptor the worker is to write the task's output to, or -1 for
  // none. The worker receives its own copy of it.
  virtual int OutputFd(std::size_t task) = 0;
  // In the worker process, with its copy of the output descriptor (-1 for none). `endNow`
  // reports a result and ends the worker at once, for work that is stopped somewhere it cannot
  // return from quickly.
  virtual TaskResult Work(std::size_t task, int outputFd,
                          const std::function<void(const TaskResult&)>& endNow) = 0;
  // In the parent, once the task has ended; may change the outcome (e.g. a failed commit).
  // `writeError` is the worker's TaskResult::writeError; 0 for a task no worker answered.
  virtual void Finish(std::size_t task, convert::Outcome& outcome, int writeError) = 0;
  // In the parent: true once the run is to stop. The workers are then ended at once, and the
  // tasks they held get no outcome.
  virtual bool StopRequested() = 0;
};

// Runs tasks 0..count-1, at most `jobs` at once. `timeoutSeconds` 0 means no limit. Each
// outcome's milliseconds are measured here.
void RunInWorkers(std::size_t count, unsigned jobs, double timeoutSeconds, TaskRunner& runner);

}  // namespace jw::jwconvert
