/*
 * Words the message for a conversion stopped by its limit in seconds.
 */
#include "convert/limits.h"

#include <fmt/format.h>

namespace jw::convert {

std::string TimeLimitMessage(double timeoutSeconds) {
  return fmt::format("stopped: converting took longer than {} s (--timeout)", timeoutSeconds);
}

}  // namespace jw::convert
