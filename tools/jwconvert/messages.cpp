#include "tools/jwconvert/messages.h"

#include <fmt/format.h>

#include <cstdio>

#include "convert/service/byte_text.h"

namespace jw::jwconvert {

void PrintError(std::string_view message) {
  fmt::print(stderr, "jwconvert: {}\n", convert::EscapeControlBytes(message));
}

void PrintUsageError(std::string_view message) {
  PrintError(fmt::format("{}; try --help", message));
}

}  // namespace jw::jwconvert
