// Fuzzing builds bound the work one document may cause.
//
// The format lets a few bytes ask for billions of decoded bytes or chain walks, and production
// builds do exactly what the file asks. Under a fuzzer that would drown real hangs among inputs
// that are merely expensive, so there every fill, header read and decoded byte spends from a
// budget kept with the file window, and an exhausted budget reads as the end of the data.
#pragma once

#include <cstdint>

#include "filter/storage/file_buffer.h"

namespace jw {

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr std::int64_t kFuzzWorkBudget = std::int64_t{1} << 24;
inline void ResetWorkBudget(FileWindow& w) { w.workLeft = kFuzzWorkBudget; }
inline bool SpendWork(FileWindow& w, std::int64_t units) {
  w.workLeft -= units;
  return w.workLeft >= 0;
}
#else
inline void ResetWorkBudget(FileWindow&) {}
inline bool SpendWork(FileWindow&, std::int64_t) { return true; }
#endif

}  // namespace jw
