// The limits a document is converted under unless the user sets others, and how a document
// stopped by the time limit is reported. The limits themselves are enforced by the conversion
// service (output) and by the front ends' worker processes (time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jw::convert {

inline constexpr std::uint64_t kDefaultMaxOutput = std::uint64_t{1} << 30;  // bytes; 0: none
inline constexpr double kDefaultTimeoutSeconds = 60;                        // 0: none
inline constexpr double kMaxTimeoutSeconds = 1e6;

// "stopped: converting took longer than 60 s (--timeout)"; the front end puts the path first and
// names the limit as its users set it.
std::string TimeLimitMessage(double timeoutSeconds, std::string_view limitName = "--timeout");

}  // namespace jw::convert
