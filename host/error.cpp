/*
 * Gives each error category its fixed name and builds the kIo error for a failed system call.
 */
#include "host/error.h"

#include <fmt/format.h>

#include <system_error>

namespace jw::host {

std::string_view CategoryName(ErrorCategory category) {
  switch (category) {
    case ErrorCategory::kNotThisFormat:
      return "not-this-format";
    case ErrorCategory::kDamaged:
      return "damaged";
    case ErrorCategory::kLimitExceeded:
      return "limit-exceeded";
    case ErrorCategory::kIo:
      return "io-error";
  }
  return "unknown";
}

Error SystemError(std::string_view path, std::string_view what, int err) {
  // The generic category reads err as a POSIX errno value, so pass errno saved right after the
  // failure.
  return Error(ErrorCategory::kIo,
               fmt::format("{}: {}: {}", path, what, std::generic_category().message(err)));
}

}  // namespace jw::host
