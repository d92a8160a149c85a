// SIGINT and SIGTERM as a request to stop: the run ends its workers, removes its temporaries,
// reports what finished and exits 128 + the signal, instead of dying with work half written.
#pragma once

namespace jw::jwconvert {

// Installs the handlers in this process. Workers are to ignore both signals (a Ctrl-C reaches
// the whole process group): the parent ends them itself, once it knows what they were doing.
void CatchStopSignals();
void IgnoreStopSignals();

// The signal that asked the run to stop, or 0.
int StopSignal() noexcept;

}  // namespace jw::jwconvert
