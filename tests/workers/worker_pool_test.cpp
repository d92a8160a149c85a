/*
 * Checks the life of worker processes in a pool: Take hands one out, Give returns it for reuse,
 * and Discard ends it and yields its wait status. The pool calls a start function when it has no
 * idle worker, and the tests supply their own to count starts, force a failure or choose the
 * program. Process ids, waitpid and the scratch directories show whether a worker was reused or is
 * really gone.
 */
#include "workers/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace jw::workers {
namespace {

// Gone for good: no longer this process's child, and its scratch directory removed.
void ExpectReaped(pid_t pid, const std::filesystem::path& scratch) {
  // A child still running would give 0 and one ended but not yet waited for would give its pid; -1
  // with ECHILD means that it has already been reaped.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

// Forks workers that wait for their socket to close, and records what each start was given.
class Forking : public ::testing::Test {
 protected:
  // The start function captures the fixture, so a pool must not outlive it; the tests keep theirs
  // as local variables.
  WorkerPool MakePool(std::size_t keptIdle) {
    return WorkerPool(
        [this](const std::vector<int>& others) {
          othersSeen_.push_back(others);
          return ForkWorker(
              [](int socket) {
                char c;
                // Nothing is ever sent, so the read blocks until the parent's end is closed and it
                // returns 0, or until the worker is killed.
                while (::read(socket, &c, 1) > 0) {
                }
              },
              others);
        },
        keptIdle);
  }
  std::size_t starts() const { return othersSeen_.size(); }
  const std::vector<int>& lastOthers() const { return othersSeen_.back(); }

 private:
  std::vector<std::vector<int>> othersSeen_;
};

TEST_F(Forking, ADiscardedWorkerIsReapedAndNeverHandedOutAgain) {
  WorkerPool pool = MakePool(2);
  auto w = pool.Take();
  ASSERT_TRUE(w);
  // Noted while the worker is alive, for the checks made after it is gone.
  const pid_t pid = w->pid;
  const auto scratch = w->scratch.path();
  EXPECT_EQ(WTERMSIG(pool.Discard(*w)), SIGKILL);
  ExpectReaped(pid, scratch);
  auto next = pool.Take();
  ASSERT_TRUE(next);
  EXPECT_NE(next->pid, pid);
  EXPECT_EQ(starts(), 2u);
  pool.Discard(*next);
}

TEST_F(Forking, WorkersGivenBackBeyondTheCapAreReapedAndTheRestReused) {
  WorkerPool pool = MakePool(1);
  auto kept = pool.Take();
  auto extra = pool.Take();
  ASSERT_TRUE(kept && extra);
  const pid_t keptPid = kept->pid, extraPid = extra->pid;
  const auto extraScratch = extra->scratch.path();
  // The cap is 1: this worker takes the only idle place, so the next one given back is reaped.
  pool.Give(std::move(*kept));
  pool.Give(std::move(*extra));
  ExpectReaped(extraPid, extraScratch);

  auto again = pool.Take();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pid, keptPid);
  // Three calls of Take but two starts: the third was served by the idle worker.
  EXPECT_EQ(starts(), 2u);
  const auto keptScratch = again->scratch.path();
  pool.Give(std::move(*again));
  pool.EndIdleWorkers();
  ExpectReaped(keptPid, keptScratch);
  auto fresh = pool.Take();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(starts(), 3u);
  pool.Discard(*fresh);
}

// A forked worker holding a sibling's socket keeps that sibling from seeing its parent end, and
// one given a reaped worker's old number would close a descriptor that is not a worker's.
TEST_F(Forking, AStartIsGivenTheSocketsOfTheLiveWorkersAlone) {
  WorkerPool pool = MakePool(1);
  auto taken = pool.Take();
  auto idle = pool.Take();
  auto discarded = pool.Take();
  ASSERT_TRUE(taken && idle && discarded);
  const int idleSocket = idle->socket;
  pool.Give(std::move(*idle));
  pool.Discard(*discarded);
  auto another = pool.Take();  // the idle one
  // No worker is idle now, so this makes a fourth start, and its list of sockets is the one
  // checked below.
  auto fourth = pool.Take();
  ASSERT_TRUE(another && fourth);
  EXPECT_EQ(another->socket, idleSocket);
  auto others = lastOthers();
  // Both lists are sorted because the order in which the pool lists its workers does not matter.
  std::ranges::sort(others);
  std::vector<int> expected = {taken->socket, another->socket};
  std::ranges::sort(expected);
  EXPECT_EQ(others, expected);
  for (auto* w : {&*taken, &*another, &*fourth}) pool.Discard(*w);
}

TEST(WorkerPool, AWorkerThatEndedByItselfKeepsItsExitStatus) {
  WorkerPool pool(
      [](const std::vector<int>& others) { return ForkWorker([](int) { ::_exit(7); }, others); },
      1);
  auto w = pool.Take();
  ASSERT_TRUE(w);
  char c;
  // Waits for the worker's exit to close its end; without this, Discard could kill it first and
  // the status would show a signal instead of 7.
  ASSERT_EQ(::read(w->socket, &c, 1), 0);  // it has ended
  const int status = pool.Discard(*w);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(WorkerPool, AFailedStartSaysWhy) {
  WorkerPool pool(
      [](const std::vector<int>&) {
        errno = EMFILE;
        return std::optional<WorkerProcess>();
      },
      1);
  // Cleared first, so that the EMFILE seen afterwards must come from the failed start.
  errno = 0;
  EXPECT_FALSE(pool.Take());
  EXPECT_EQ(errno, EMFILE);
}

// As the Python extension uses it: many threads, workers spawned rather than forked.
TEST(WorkerPool, NoWorkerIsHandedToTwoThreadsAtOnce) {
  WorkerPool pool(
      [](const std::vector<int>&) {
        // The worker's socket is its descriptor 3, and cat reads it until it closes. With exec,
        // cat replaces the shell and keeps its pid, so ending that pid leaves no grandchild.
        return SpawnWorker("/bin/sh", {"-c", "exec cat <&3 >/dev/null"});
      },
      4);
  std::mutex lock;
  std::set<pid_t> inUse;
  std::set<pid_t> started;
  std::vector<std::thread> threads;
  // Eight threads compete for at most four idle places, so Give both keeps and reaps workers.
  // Rounds 9, 19, 29, 39 and 49 discard: 40 of the 400 takes.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto w = pool.Take();
        ASSERT_TRUE(w);
        {
          const std::lock_guard guard(lock);
          // The insert reports false if another thread holds the same pid at this moment.
          EXPECT_TRUE(inUse.insert(w->pid).second);
          started.insert(w->pid);
        }
        std::this_thread::yield();
        {
          // Must come before the worker goes back: after that another thread may take it, and its
          // insert would fail wrongly.
          const std::lock_guard guard(lock);
          inUse.erase(w->pid);
        }
        if (i % 10 == 9)
          pool.Discard(*w);
        else
          pool.Give(std::move(*w));
      }
    });
  }
  for (auto& t : threads) t.join();
  pool.EndIdleWorkers();
  // Runs after the join, so the set needs no lock; no worker ever started may be left as a child.
  for (const pid_t pid : started) {
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  }
}

}  // namespace
}  // namespace jw::workers
