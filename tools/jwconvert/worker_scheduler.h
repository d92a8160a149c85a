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
#include <span>
#include <string>

#include "convert/service/outcome.h"

namespace jw::jwconvert {

// What a worker answers for a task.
struct TaskResult {
  convert::Outcome outcome;
  // The errno of the write of the task's output that failed, or 0. EPIPE says the output's reader
  // went away, which the parent meets as a closed pipe rather than as the document's failure.
  int writeError = 0;
};

// Where a worker writes a task's output: to a descriptor of the parent's, of which the worker
// receives its own copy, or to a plain file the worker creates itself at `file`; neither for a
// task whose output goes nowhere the parent chose (standard output, or none).
struct TaskOutput {
  int fd = -1;
  std::string file;
};

// The steps of a task, each where the pool runs it.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // In the parent, before the task is handed to a worker. An outcome here ends the task without
  // a worker.
  virtual std::optional<convert::Outcome> Prepare(std::size_t task) = 0;
  // In the parent: where the worker is to write the task's output.
  virtual TaskOutput OutputOf(std::size_t task) = 0;
  // In the worker process, with its copy of the output descriptor (-1 for none) or the file it
  // is to create. `endNow` reports a result and ends the worker at once, for work that is stopped
  // somewhere it cannot return from quickly.
  virtual TaskResult Work(std::size_t task, const TaskOutput& output,
                          const std::function<void(const TaskResult&)>& endNow) = 0;
  // In the parent, for tasks whose workers ended (crashed, timed out, were stopped) while they
  // held them, once those workers are reaped: what they left half written is to be removed.
  // Before Finish, when a task is finished at all.
  virtual void Abandoned(std::span<const std::size_t> tasks) = 0;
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
