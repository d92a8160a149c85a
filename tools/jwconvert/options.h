// The command line of jwconvert, parsed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "convert/format_registry.h"
#include "convert/limits.h"

namespace jw::jwconvert {

struct Options {
  std::vector<std::filesystem::path> inputs;
  convert::Format format = convert::Format::kText;
  convert::CodePage codePage = convert::CodePage::k437;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> filter;
  bool identify = false;
  bool json = false;
  bool quiet = false;
  bool salvage = false;
  unsigned jobs = 1;
  double timeoutSeconds = convert::kDefaultTimeoutSeconds;  // 0: none
  std::uint64_t maxOutput = convert::kDefaultMaxOutput;     // bytes; 0: none
};

// Parses argv. Returns the options, or the exit code when the run ends here (help and version
// print to stdout and give 0; a usage error prints to stderr and gives 2).
struct ParsedCommandLine {
  std::optional<Options> options;
  int exitCode = 0;
};
ParsedCommandLine ParseCommandLine(int argc, char** argv);

}  // namespace jw::jwconvert
