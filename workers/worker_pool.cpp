#include "workers/worker_pool.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "convert/support/owned_temporary.h"

namespace jw::workers {

WorkerPool::WorkerPool(Starter start, std::size_t keptIdle)
    : start_(std::move(start)), keptIdle_(keptIdle) {
  convert::RemoveOrphanedTemporaries(convert::TemporaryDirectory());
}

WorkerPool::~WorkerPool() { EndIdleWorkers(); }

std::optional<WorkerProcess> WorkerPool::Take() {
  std::vector<int> others;
  {
    const std::lock_guard guard(mutex_);
    if (!idle_.empty()) {
      WorkerProcess w = std::move(idle_.back());
      idle_.pop_back();
      return w;
    }
    others = sockets_;
  }
  // Not under the lock: a start can take a while, and other threads' workers come and go.
  auto started = start_(others);
  if (!started) return std::nullopt;
  const std::lock_guard guard(mutex_);
  sockets_.push_back(started->socket);
  return started;
}

void WorkerPool::Give(WorkerProcess worker) {
  {
    const std::lock_guard guard(mutex_);
    if (idle_.size() < keptIdle_) {
      idle_.push_back(std::move(worker));
      return;
    }
  }
  Forget(worker.socket);
  Reap(worker);
}

int WorkerPool::Discard(WorkerProcess& worker) {
  // One that ended already is only waited for: its status stays the one it ended with.
  if (worker.pid > 0) ::kill(worker.pid, SIGKILL);
  Forget(worker.socket);
  return Reap(worker);
}

void WorkerPool::EndIdleWorkers() {
  std::vector<WorkerProcess> idle;
  {
    const std::lock_guard guard(mutex_);
    idle.swap(idle_);
  }
  // All are told first and then waited for, so that they end side by side, not one by one.
  for (auto& w : idle) {
    Forget(w.socket);
    ::close(std::exchange(w.socket, -1));
  }
  for (auto& w : idle) Reap(w);
}

// Before the socket is closed, so that its number, once reused, is not taken for this worker's.
void WorkerPool::Forget(int socket) {
  const std::lock_guard guard(mutex_);
  if (const auto found = std::ranges::find(sockets_, socket); found != sockets_.end())
    sockets_.erase(found);
}

}  // namespace jw::workers
