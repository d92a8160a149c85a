#include "tools/jwconvert/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace jw::jwconvert {
namespace {

volatile sig_atomic_t stopSignal = 0;

void RememberStopSignal(int sig) { stopSignal = sig; }

void SetAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll or read returns and sees the request
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  SetAction(&RememberStopSignal);
  ::signal(SIGPIPE, SIG_IGN);
  // Over the file-size limit (ulimit -f) a write then fails with EFBIG and is reported, and its
  // output removed, as a full disk is; the signal would end the run with half a file. Ignored
  // signals stay ignored in the workers, forked or started.
  ::signal(SIGXFSZ, SIG_IGN);
}

void IgnoreStopSignals() { SetAction(SIG_IGN); }

int StopSignal() noexcept { return stopSignal; }

void StopForClosedPipe() noexcept {
  if (stopSignal == 0) stopSignal = SIGPIPE;
}

void EndByClosedPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  // Only where SIGPIPE cannot end a process: the status a shell would show for it.
  ::_exit(128 + SIGPIPE);
}

}  // namespace jw::jwconvert
