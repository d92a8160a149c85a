#include "convert/service/limits.h"

#include <fmt/format.h>

namespace jw::convert {

std::string TimeLimitMessage(double timeoutSeconds, std::string_view limitName) {
  return fmt::format("stopped: converting took longer than {} s ({})", timeoutSeconds, limitName);
}

}  // namespace jw::convert
