// The worker processes of one kind that a front end keeps: jwconvert's forked workers, or the
// Python extension's jwfilter-worker processes. A worker is taken for a task (an idle one, else a
// new one) and then either given back, to wait for the next, or discarded once it died, overran
// its time or cannot be trusted with more. Every worker ends reaped, with its scratch directory
// removed. Safe to call from several threads: a worker taken is the taker's alone until it comes
// back.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "workers/worker_process.h"

namespace jw::workers {

class WorkerPool {
 public:
  // Starts one worker. `otherSockets` are the parent's ends of the pool's other workers, which a
  // forked worker must not hold. Nothing, with errno set, when no worker could be started; it may
  // also throw, which Take passes on.
  using Starter = std::function<std::optional<WorkerProcess>(const std::vector<int>& otherSockets)>;

  // Keeps at most `keptIdle` idle workers. Removes what the workers of killed runs left in the
  // temporary directory, since those could not remove their scratch directories.
  WorkerPool(Starter start, std::size_t keptIdle);
  ~WorkerPool();  // ends the idle workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // An idle worker, else a new one. Nothing, with errno set, when none could be started.
  std::optional<WorkerProcess> Take();
  // A worker that finished its task and may take another; reaped when enough are idle.
  void Give(WorkerProcess worker);
  // A worker that is not to be used again, whatever state it is in: it is killed and reaped.
  // Returns its wait status, which tells how one that ended by itself ended.
  int Discard(WorkerProcess& worker);
  // Ends the idle workers; closing its socket tells a worker to end.
  void EndIdleWorkers();

 private:
  void Forget(int socket);

  Starter start_;
  std::size_t keptIdle_;
  std::mutex mutex_;
  std::vector<WorkerProcess> idle_;
  std::vector<int> sockets_;  // of every worker started and not yet reaped, idle or taken
};

}  // namespace jw::workers
