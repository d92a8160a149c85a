// The memory a worker process may allocate. A document a few hundred bytes long can describe a
// paragraph of billions of characters, and a reading that holds it grows until the machine
// swaps or the allocator gives up somewhere that cannot report it; bounded, the allocation
// fails in the worker, which reports the document as over its memory limit.
//
// The bound is on the worker's data (RLIMIT_DATA: its heap and private writable mappings, not the
// libraries it maps). Builds with AddressSanitizer reserve terabytes of shadow memory, which no
// bound lets through: there the bound is not set, and MemoryBoundWorks() says so.
#pragma once

#include <cstdint>
#include <string_view>

namespace jw::workers {

// False in a sanitizer build, where the bound is never set.
bool MemoryBoundWorks() noexcept;

// Bounds this process's data at `bytes` (0: no bound, as far as the hard limit allows) and has a
// failed allocation report the limit, named `limitName` (a literal), through
// convert::OutOfMemoryMessage. Can be called again with another bound.
void BoundMemory(std::uint64_t bytes, std::string_view limitName) noexcept;

// The bound ForkWorker() sets in each worker it forks from now on (0: none).
void SetForkedWorkersMemoryBound(std::uint64_t bytes, std::string_view limitName) noexcept;
// In a forked worker: sets the bound SetForkedWorkersMemoryBound() chose.
void BoundForkedWorkerMemory() noexcept;

}  // namespace jw::workers
