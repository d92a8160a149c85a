#include "convert/service/limits.h"

#include <fmt/format.h>

namespace jw::convert {

std::string TimeLimitMessage(double timeoutSeconds, std::string_view limitName) {
  return fmt::format("stopped: converting took longer than {} s ({})", timeoutSeconds, limitName);
}

std::string MemoryLimitMessage(std::uint64_t bytes, std::string_view limitName) {
  return fmt::format("stopped: converting needs more than {} bytes of memory ({})", bytes,
                     limitName);
}

namespace {
// Set once in a worker, before it converts anything, and read when an allocation fails.
MemoryLimit notedLimit;
}  // namespace

void NoteMemoryLimit(MemoryLimit limit) noexcept { notedLimit = limit; }

MemoryLimit NotedMemoryLimit() noexcept { return notedLimit; }

}  // namespace jw::convert
