// jwconvert: converts JustWrite and Q&A Write documents, or identifies them.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "convert/package/package_renderers.h"
#include "convert/render/codepage.h"
#include "convert/render/format_registry.h"
#include "convert/service/outcome.h"
#include "host/error.h"
#include "host/filter_library.h"
#include "tools/jwconvert/batch.h"
#include "tools/jwconvert/interrupt.h"
#include "tools/jwconvert/messages.h"
#include "tools/jwconvert/options.h"
#include "tools/jwconvert/output_file.h"
#include "tools/jwconvert/output_format.h"
#include "tools/jwconvert/plan.h"
#include "tools/jwconvert/report.h"
#include "tools/jwconvert/serve.h"
#include "tools/jwconvert/standard_output.h"
#include "tools/jwconvert/whole_input.h"
#include "workers/memory_bound.h"

namespace jw::jwconvert {
namespace {

// A command line whose report cannot go where it asks: over an input or an output, or to a
// standard output that already carries converted text or identifications.
std::optional<std::string> ReportConflict(const Options& o, const Plan& plan) {
  if (!o.report) return std::nullopt;
  if (NamesStandardOutput(*o.report)) {
    if (o.identify) return "--report - and --identify both print to standard output; use --json";
    for (const auto& task : plan.tasks)
      if (!task.output && !task.refused && !task.skipped)
        return "--report - writes the report to standard output: the converted text needs -o "
               "FILE";
    return std::nullopt;
  }
  for (const auto& task : plan.tasks) {
    if (!task.readWhole && SameFile(task.input, *o.report))
      return fmt::format("--report {}: refusing to overwrite an input", o.report->string());
    if (task.output && SameFile(*task.output, *o.report))
      return fmt::format("--report {}: it is the output of {}", o.report->string(),
                         InputName(task.input));
  }
  return std::nullopt;
}

// A binary format bound for a terminal: the package would garble it.
std::optional<std::string> BinaryToTerminal(const Options& o, const Plan& plan) {
  if (!convert::IsBinary(o.format)) return std::nullopt;
  for (const auto& task : plan.tasks) {
    if (!task.refused && (task.output ? IsTerminal(*task.output) : ::isatty(STDOUT_FILENO) != 0))
      return fmt::format(
          "-t {} writes a binary package: use -o FILE, or redirect standard output to a file",
          convert::FormatName(o.format));
  }
  return std::nullopt;
}

std::optional<host::FilterLibrary> LoadFilter(Options& o) {
  // A library the user names is the one meant: passing over a wrong $JWFILTER_LIBRARY for the
  // one next to jwconvert would hide the mistake.
  if (const char* env = std::getenv("JWFILTER_LIBRARY"); !o.filter && env && *env != '\0')
    o.filter = env;
  try {
    return host::FilterLibrary::Load(o.filter);
  } catch (const host::Error& e) {
    // The places looked in are lines of their own; the paths are the user's, not a file's.
    WriteToStandardError(fmt::format("jwconvert: {}\n", e.what()));
    return std::nullopt;
  }
}

// One run over the inputs of `o`, with the filter loaded and the code page read.
int Convert(Options o, const host::FilterLibrary& filter,
            std::chrono::steady_clock::time_point started) {
  const bool convertsNothing = o.identify || o.info;
  if (!convertsNothing) {
    const auto picked =
        FormatForOutput(o.inputs, o.output, o.formatGiven ? std::optional(o.format) : std::nullopt);
    if (picked.usageError) {
      PrintUsageError(*picked.usageError);
      return convert::kExitUsage;
    }
    o.format = picked.format;
    if (o.format == convert::Format::kDocx || o.format == convert::Format::kOdt)
      convert::PreparePackageRenderers();
  }
  if (const auto error = TextOnlyOptionsError(o)) {
    PrintUsageError(*error);
    return convert::kExitUsage;
  }

  const Plan plan = MakePlan(o.inputs, o.output, {o.format, !convertsNothing, o.keepExtension});
  std::optional<std::string> usageError = plan.usageError;
  if (!usageError && !convertsNothing) usageError = BinaryToTerminal(o, plan);
  if (!usageError) usageError = ReportConflict(o, plan);
  if (usageError) {
    PrintUsageError(*usageError);
    return convert::kExitUsage;
  }
  std::optional<ReportWriter> report;
  try {
    if (o.report) report.emplace(*o.report);
  } catch (const host::Error& e) {
    PrintError(e.what());
    return convert::kExitIo;
  }
  return Batch(o, filter, plan, std::move(report), started).Run();
}

int Run(Options o) {
  const auto started = std::chrono::steady_clock::now();
  CatchStopSignals();
  workers::SetForkedWorkersMemoryBound(o.maxMemory, "--max-memory");
  const std::optional<host::FilterLibrary> filter = LoadFilter(o);
  if (!filter) return convert::kExitIo;
  if (!o.identify) {
    // Read here once, before any worker is started: the workers inherit the table, and a code
    // page this system's iconv cannot read is one message rather than one per document.
    try {
      convert::DecodingTableOf(o.codePage);
    } catch (const host::Error& e) {
      PrintError(e.what());
      return convert::kExitIo;
    }
  }
  if (o.serve)
    return Serve(o, [&filter](Options batch) {
      return Convert(std::move(batch), *filter, std::chrono::steady_clock::now());
    });
  return Convert(std::move(o), *filter, started);
}

}  // namespace
}  // namespace jw::jwconvert

int main(int argc, char** argv) {
  jw::jwconvert::OccupyClosedStandardStreams();
  auto parsed = jw::jwconvert::ParseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitCode;
  int exitCode = jw::convert::kExitIo;
  try {
    exitCode = jw::jwconvert::Run(std::move(*parsed.options));
  } catch (const std::exception& e) {
    jw::jwconvert::PrintError(e.what());
  }
  // Everything the run held is released by now: its workers, temporaries and report.
  if (jw::jwconvert::StopSignal() == SIGPIPE) jw::jwconvert::EndByClosedPipe();
  return exitCode;
}
