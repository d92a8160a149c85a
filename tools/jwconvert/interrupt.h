// SIGINT and SIGTERM as a request to stop: the run ends its workers, removes its temporaries,
// reports what finished and exits 128 + the signal, instead of dying with work half written.
// A pipe whose reader went away (`jwconvert big.jw | head -1`) asks the same, quietly: the run
// ends as for a signal, with no message, and then dies of SIGPIPE as cat or grep would, so that
// a shell sees the status it expects (128 + 13). A write over the file-size limit fails with
// EFBIG rather than raising SIGXFSZ, so it is a write error like a full disk.
#pragma once

namespace jw::jwconvert {

// Installs the handlers in this process, and has a write to a closed pipe fail with EPIPE
// rather than end the process with its temporaries and workers left behind. Workers are to
// ignore both signals (a Ctrl-C reaches the whole process group): the parent ends them itself,
// once it knows what they were doing.
void CatchStopSignals();
void IgnoreStopSignals();

// The signal that asked the run to stop (SIGPIPE for a closed pipe), or 0.
int StopSignal() noexcept;

// A write of this process's or of a worker's failed with EPIPE. A stop already asked for by a
// signal stays that signal's.
void StopForClosedPipe() noexcept;

// Ends the process by SIGPIPE with its default action. For the end of a run that StopSignal()
// says a closed pipe stopped.
[[noreturn]] void EndByClosedPipe();

}  // namespace jw::jwconvert
