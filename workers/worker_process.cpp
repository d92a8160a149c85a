#include "workers/worker_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/error.h"
#include "workers/memory_bound.h"

extern char** environ;

namespace jw::workers {
namespace {

// The scratch directory and the socket pair a new worker needs; nothing when either fails.
std::optional<WorkerProcess> Prepare(int& childEnd) {
  WorkerProcess w;
  try {
    w.scratch = convert::ScratchDirectory("jwconvert-worker");
  } catch (const host::Error&) {
    return std::nullopt;  // errno still tells why
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  w.socket = pair[0];
  childEnd = pair[1];
  return w;
}

// In the child, first thing: a worker goes with its parent, however the parent ends; one whose
// parent ended before this was set has no one to answer to.
void TieToParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
}

std::optional<WorkerProcess> Failed(WorkerProcess& w, int childEnd) {
  const int err = errno;
  ::close(w.socket);
  ::close(childEnd);
  errno = err;
  return std::nullopt;
}

}  // namespace

std::optional<WorkerProcess> ForkWorker(const std::function<void(int socket)>& body,
                                        const std::vector<int>& closeInChild) {
  int childEnd = -1;
  auto w = Prepare(childEnd);
  if (!w) return std::nullopt;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return Failed(*w, childEnd);
  if (pid == 0) {
    TieToParent(parent);
    BoundForkedWorkerMemory();
    ::setenv("TMPDIR", w->scratch.path().c_str(), 1);
    ::close(w->socket);
    // Holding the other workers' sockets would keep them from seeing the parent end.
    for (const int fd : closeInChild) ::close(fd);
    body(childEnd);
    // No exit handlers and no flushing of stdio buffers inherited from the parent.
    ::_exit(0);
  }
  ::close(childEnd);
  w->pid = pid;
  return w;
}

std::optional<WorkerProcess> SpawnWorker(const std::string& program,
                                         const std::vector<std::string>& args) {
  int childEnd = -1;
  auto w = Prepare(childEnd);
  if (!w) return std::nullopt;
  // Everything the child needs is made before the fork: it may not allocate.
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = {"TMPDIR=" + w->scratch.path().string()};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return Failed(*w, childEnd);
  if (pid == 0) {
    TieToParent(parent);
    if (childEnd == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else if (::dup2(childEnd, 3) < 0) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(childEnd);
  w->pid = pid;
  return w;
}

int Reap(WorkerProcess& w) {
  if (w.socket >= 0) ::close(w.socket);
  w.socket = -1;
  int status = 0;
  while (w.pid > 0 && ::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
  }
  w.pid = -1;
  w.scratch.Remove();
  return status;
}

convert::Outcome CrashedOutcome(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return convert::Outcome::Failed(
        host::ErrorCategory::kDamaged,
        fmt::format("crashed while converting (signal {}: {})", sig, ::strsignal(sig)));
  }
  return convert::Outcome::Failed(host::ErrorCategory::kDamaged,
                                  fmt::format("crashed while converting (exit status {})",
                                              WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

}  // namespace jw::workers
