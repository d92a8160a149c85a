// The limits a document is converted under unless the user sets others, and how a document
// stopped by the time or memory limit is reported. The limits themselves are enforced by the
// conversion service (output) and by the front ends' worker processes (time, memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jw::convert {

inline constexpr std::uint64_t kDefaultMaxOutput = std::uint64_t{1} << 30;  // bytes; 0: none
inline constexpr double kDefaultTimeoutSeconds = 60;                        // 0: none
inline constexpr double kMaxTimeoutSeconds = 1e6;
// What a worker may allocate. jwconvert's workers write as they convert and need a few MiB for a
// 64 MB document in any format; the Python worker holds the output whole before it sends it,
// and a string grown by doubling up to the default output limit (1 GiB) needs about 1.5 GiB
// (a 64 MB document: about 100 MiB as text, 40 MiB as a package, 1.5 GiB as a trace of 700 MB).
inline constexpr std::uint64_t kDefaultMaxMemory = std::uint64_t{4} << 30;  // bytes; 0: none

// "stopped: converting took longer than 60 s (--timeout)"; the front end puts the path first and
// names the limit as its users set it.
std::string TimeLimitMessage(double timeoutSeconds, std::string_view limitName = "--timeout");

// "stopped: converting needs more than 4294967296 bytes of memory (--max-memory)"; as above.
std::string MemoryLimitMessage(std::uint64_t bytes, std::string_view limitName = "--max-memory");

// The memory limit this process converts under, once a worker has set one (0: none), named as
// its users set it, so that running out of memory is reported as that limit.
struct MemoryLimit {
  std::uint64_t bytes = 0;
  std::string_view limitName = "--max-memory";  // a literal: it outlives every caller
};
void NoteMemoryLimit(MemoryLimit limit) noexcept;
MemoryLimit NotedMemoryLimit() noexcept;

}  // namespace jw::convert
