/*
 * Limits the process's data memory with RLIMIT_DATA and makes a failed `new` throw std::bad_alloc
 * after giving back a reserve. BoundMemory acts on the calling process at once.
 * SetForkedWorkersMemoryBound only stores a limit, which must happen before the fork for the
 * child's BoundForkedWorkerMemory to find it.
 */
#include "workers/memory_bound.h"

#include <sys/resource.h>

#include <cstdlib>
#include <new>

#include "convert/service/limits.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define JW_SANITIZER_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define JW_SANITIZER_BUILD 1
#endif

namespace jw::workers {
namespace {

// Kept free for the report of a failed allocation: the message and its frame are made while the
// memory that ran out may still be held by the frames being unwound.
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;
void* reserve = nullptr;

// operator new calls its handler again and again until memory is found or the handler throws, so
// this throws even after freeing the reserve. Later failures have no reserve left to free.
void ReleaseReserveAndFail() {
  if (reserve == nullptr) throw std::bad_alloc();
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

convert::MemoryLimit forkedWorkersLimit;

}  // namespace

bool MemoryBoundWorks() noexcept {
#if defined(JW_SANITIZER_BUILD)
  return false;
#else
  return true;
#endif
}

void BoundMemory(std::uint64_t bytes, std::string_view limitName) noexcept {
  if (!MemoryBoundWorks()) return;
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  const rlim_t wanted = bytes == 0 ? RLIM_INFINITY : static_cast<rlim_t>(bytes);
  // The soft limit may not exceed the hard one, or setrlimit fails: 4 GiB wanted under a hard
  // limit of 2 GiB becomes 2 GiB.
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max ? wanted : limit.rlim_max;
  if (::setrlimit(RLIMIT_DATA, &limit) != 0) return;
  convert::NoteMemoryLimit({bytes, limitName});
  if (reserve == nullptr) reserve = std::malloc(kReserveBytes);
  std::set_new_handler(&ReleaseReserveAndFail);
}

void SetForkedWorkersMemoryBound(std::uint64_t bytes, std::string_view limitName) noexcept {
  forkedWorkersLimit = {bytes, limitName};
}

void BoundForkedWorkerMemory() noexcept {
  // Zero leaves the inherited limits alone, whereas BoundMemory(0) would raise the soft limit to
  // the hard one.
  if (forkedWorkersLimit.bytes != 0)
    BoundMemory(forkedWorkersLimit.bytes, forkedWorkersLimit.limitName);
}

}  // namespace jw::workers
