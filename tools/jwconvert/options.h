// The command line of jwconvert, parsed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/render/codepage.h"
#include "convert/render/format_registry.h"
#include "convert/render/page_layout.h"
#include "convert/render/renderer.h"
#include "convert/service/limits.h"

namespace jw::jwconvert {

inline constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{256} << 20;

struct Options {
  std::vector<std::filesystem::path> inputs;
  convert::Format format = convert::Format::kText;
  bool formatGiven = false;  // -t was given; otherwise -o FILE's extension may pick the format
  convert::CodePage codePage = convert::CodePage::Of(437);
  std::optional<std::filesystem::path> output;  // none: standard output (no -o, or -o -)
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> filter;
  bool identify = false;
  bool info = false;  // describe each document rather than convert it
  convert::Paper paper = convert::Paper::kLetter;
  convert::FieldStyle fields = convert::RenderOptions{}.fields;
  std::string dateFormat = std::string(convert::kDefaultDateFormat);
  convert::PackageCompression compression = convert::RenderOptions{}.compression;
  convert::FontNaming fonts = convert::RenderOptions{}.fonts;
  unsigned width = 0;   // text wrapped at this many columns; 0: one line per paragraph
  bool layout = false;  // text laid out on a character grid
  bool json = false;
  bool quiet = false;       // no progress bar and no summary
  bool noWarnings = false;  // no warnings on standard error (the report keeps them)
  bool verbose = false;
  bool keepExtension = false;  // outputs named LETTER.JW.txt rather than LETTER.txt
  bool skipExisting = false;   // leave documents whose output is newer than they are
  bool keepMtime = false;      // each output file gets its document's modification time
  bool salvage = false;
  unsigned jobs = 1;
  double timeoutSeconds = convert::kDefaultTimeoutSeconds;  // 0: none
  std::uint64_t maxOutput = convert::kDefaultMaxOutput;     // bytes; 0: none
  std::uint64_t maxMemory = convert::kDefaultMaxMemory;     // bytes a worker may allocate; 0: none
  std::uint64_t maxInput = kDefaultMaxInput;  // bytes of a pipe or standard input held in memory
};

// Parses argv. Returns the options, or the exit code when the run ends here (help and version
// print to stdout and give 0; a usage error prints to stderr and gives 2).
struct ParsedCommandLine {
  std::optional<Options> options;
  int exitCode = 0;
};
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The options that only text output reads, given for another format (which -t or the output's
// extension chose): the usage error that says so.
std::optional<std::string> TextOnlyOptionsError(const Options& o);

}  // namespace jw::jwconvert
