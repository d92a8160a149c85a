// One worker process of a front end: a child that converts documents apart from its parent, so
// that a document that runs too long, grows too large or crashes the reader ends only the worker.
// jwconvert forks its workers; the Python extension, whose process has threads, starts a worker
// executable. Either way a worker
// - dies with its parent (PR_SET_PDEATHSIG, and a check of the parent right after, for a parent
//   that ended before it was set),
// - keeps its temporaries in a scratch directory that the parent owns ($TMPDIR of the worker),
//   removed once the worker is reaped, however it ended,
// - talks to the parent over one socket,
// - a forked one runs under the memory bound SetForkedWorkersMemoryBound() set (memory_bound.h).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/service/outcome.h"
#include "convert/support/scratch_directory.h"

namespace jw::workers {

struct WorkerProcess {
  pid_t pid = -1;
  int socket = -1;  // the parent's end
  convert::ScratchDirectory scratch;

  WorkerProcess() = default;
  // Moved, the worker is the new object's alone: the old one names no process.
  WorkerProcess(WorkerProcess&& other) noexcept
      : pid(std::exchange(other.pid, -1)),
        socket(std::exchange(other.socket, -1)),
        scratch(std::move(other.scratch)) {}
  WorkerProcess& operator=(WorkerProcess&& other) noexcept {
    pid = std::exchange(other.pid, -1);
    socket = std::exchange(other.socket, -1);
    scratch = std::move(other.scratch);
    return *this;
  }
};

// Forks a worker that runs `body` with its end of the socket and then ends. `closeInChild` are
// descriptors of the parent's (other workers' sockets) that the worker must not hold. Only for a
// process without threads. Nothing, with errno set, when no worker could be started.
std::optional<WorkerProcess> ForkWorker(const std::function<void(int socket)>& body,
                                        const std::vector<int>& closeInChild);

// Starts `program` with `args` as a worker, its end of the socket as descriptor 3. Safe in a
// process with threads: between fork and exec the child only makes async-signal-safe calls. The
// worker dies when the thread that started it ends, so a long-lived thread should start them.
// Nothing, with errno set, when no worker could be started.
std::optional<WorkerProcess> SpawnWorker(const std::string& program,
                                         const std::vector<std::string>& args);

// Closes the parent's end of the socket, waits for the worker to end and removes its scratch
// directory. Returns the wait status.
int Reap(WorkerProcess& worker);

// How a worker that ended without answering is reported: "crashed while converting (...)".
convert::Outcome CrashedOutcome(int waitStatus);

}  // namespace jw::workers
