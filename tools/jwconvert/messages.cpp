/*
 * Formats jwconvert's messages and writes them to standard error through one function, which also
 * notices that the reader of a pipe has gone.
 */
#include "tools/jwconvert/messages.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>

#include "convert/service/byte_text.h"
#include "tools/jwconvert/interrupt.h"

namespace jw::jwconvert {

void WriteToStandardError(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() && errno == EPIPE)
    StopForClosedPipe();
  // Clears the stream's error flag, so one lost message leaves no mark.
  std::clearerr(stderr);
}

void PrintError(std::string_view message) {
  WriteToStandardError(fmt::format("jwconvert: {}\n", convert::EscapeControlBytes(message)));
}

void PrintUsageError(std::string_view message) {
  PrintError(fmt::format("{}; try --help", message));
}

}  // namespace jw::jwconvert
