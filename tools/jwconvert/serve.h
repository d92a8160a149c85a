// jwconvert kept running by a front end (the Dask batch) that hands it one batch after another,
// so that a batch of a few documents costs no process start, no loading of the filter and no
// sweep of an output directory that an earlier batch of the same process has swept already.
//
// Standard input carries the batches, each as fields that end in a NUL byte: "1" or "0" (the
// outputs keep their inputs' whole names, as --keep-extension), the -o path, the --report path,
// then the inputs; an empty field ends the batch. Each batch is converted as a jwconvert run
// with those arguments and the options of this one would convert it, and then its exit status
// is written to standard output as a line of its own. The end of standard input ends the
// process.
#pragma once

#include <functional>

#include "tools/jwconvert/options.h"

namespace jw::jwconvert {

// `convert` runs one batch with its options. Returns the exit status of the process: 0 at the
// end of standard input, a usage error for a batch that is not well formed, 128 + the signal
// that stopped it.
int Serve(const Options& options, const std::function<int(Options)>& convert);

}  // namespace jw::jwconvert
