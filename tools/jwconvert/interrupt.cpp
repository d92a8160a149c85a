#include "tools/jwconvert/interrupt.h"

#include <signal.h>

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

void CatchStopSignals() { SetAction(&RememberStopSignal); }

void IgnoreStopSignals() { SetAction(SIG_IGN); }

int StopSignal() noexcept { return stopSignal; }

}  // namespace jw::jwconvert
