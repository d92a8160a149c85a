// The filter this build made, loaded once per process with the host's own loader and kept loaded
// until the process ends, so every test reaches it the way a host does.
#pragma once

#include "host/filter_library.h"

namespace jw::test {

// Aborts the process with the loader's message when the library cannot be loaded.
const host::FilterLibrary& BuiltFilter();

}  // namespace jw::test
