// The benchmark document under the path and name reader_bench.cpp uses. Remove once it includes
// tests/support/bench_document.h and names jw::test.
#pragma once

#include "tests/support/bench_document.h"

namespace jw::bench {

using test::MakeBenchDocument;

}  // namespace jw::bench
