// jwconvert: converts JustWrite and Q&A Write documents, or identifies them.
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "convert/service/byte_text.h"
#include "convert/service/conversion_service.h"
#include "convert/service/document_info.h"
#include "convert/service/report_record.h"
#include "convert/service/run_summary.h"
#include "host/error.h"
#include "host/filter_library.h"
#include "tools/jwconvert/interrupt.h"
#include "tools/jwconvert/options.h"
#include "tools/jwconvert/output_file.h"
#include "tools/jwconvert/output_format.h"
#include "tools/jwconvert/plan.h"
#include "tools/jwconvert/progress.h"
#include "tools/jwconvert/report.h"
#include "tools/jwconvert/whole_input.h"
#include "tools/jwconvert/worker_pool.h"

namespace jw::jwconvert {
namespace {

using convert::Outcome;

void PrintError(std::string_view message) {
  fmt::print(stderr, "jwconvert: {}\n", convert::EscapeControlBytes(message));
}

void PrintUsageError(std::string_view message) {
  PrintError(fmt::format("{}; try --help", message));
}

// Messages from the worker machinery (a crash, a timeout) do not know the document's name.
std::string WithPath(const std::filesystem::path& input, const std::string& message) {
  const std::string path = InputName(input);
  if (message.compare(0, path.size(), path) == 0) return message;
  return fmt::format("{}: {}", path, message);
}

void PrintIdentification(const Options& o, const std::filesystem::path& input,
                         const Outcome& outcome) {
  if (o.json) {
    fmt::print("{}\n", convert::JsonLine(convert::IdentificationRecord(input.string(), outcome)));
    return;
  }
  if (outcome.ok()) {
    fmt::print("{}: JustWrite/Q&A Write document, layout version {}\n",
               convert::EscapeControlBytes(InputName(input)), outcome.layoutVersion);
  } else if (outcome.error != host::ErrorCategory::kIo) {
    // Not a document, damaged, or the filter crashed on it: the message starts with the path.
    fmt::print("{}\n", convert::EscapeControlBytes(outcome.message));
  }
}

// True when `output` exists and is not older than `input`: a run that was stopped wrote it
// whole (outputs appear only complete), so it need not be converted again.
bool UpToDate(const std::filesystem::path& input, const std::filesystem::path& output) {
  struct stat in {
  }, out{};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return false;
  if (!S_ISREG(out.st_mode)) return false;
  const auto newer = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
  };
  return newer(out.st_mtim, in.st_mtim);
}

// A command line whose report cannot go where it asks: over an input or an output, or to a
// standard output that already carries converted text or identifications.
std::optional<std::string> ReportConflict(const Options& o, const Plan& plan) {
  if (!o.report) return std::nullopt;
  if (ReportWriter::IsStandardOutput(*o.report)) {
    if (o.identify) return "--report - and --identify both print to standard output; use --json";
    for (const auto& task : plan.tasks)
      if (!task.output && !task.refused && !task.skipped)
        return "--report - writes the report to standard output: the converted text needs -o";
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

std::string Interruption(int signal) {
  return fmt::format("interrupted by {}", signal == SIGINT ? "SIGINT" : "SIGTERM");
}

void PrintInfo(const Options& o, const std::filesystem::path& input, const Outcome& outcome) {
  if (o.json) {
    fmt::print("{}\n", convert::JsonLine(convert::InfoRecord(input.string(), outcome)));
    return;
  }
  if (outcome.document) fmt::print("{}", convert::InfoText(input.string(), outcome));
}

int Run(Options o) {
  const bool convertsNothing = o.identify || o.info;
  const auto started = std::chrono::steady_clock::now();
  CatchStopSignals();
  std::optional<host::FilterLibrary> filter;
  // A library the user names is the one meant: passing over a wrong $JWFILTER_LIBRARY for the
  // one next to jwconvert would hide the mistake.
  if (const char* env = std::getenv("JWFILTER_LIBRARY"); !o.filter && env && *env != '\0')
    o.filter = env;
  try {
    filter.emplace(host::FilterLibrary::Load(o.filter));
  } catch (const host::Error& e) {
    // The places looked in are lines of their own; the paths are the user's, not a file's.
    fmt::print(stderr, "jwconvert: {}\n", e.what());
    return convert::kExitIo;
  }

  if (!convertsNothing) {
    const auto picked =
        FormatForOutput(o.inputs, o.output, o.formatGiven ? std::optional(o.format) : std::nullopt);
    if (picked.usageError) {
      PrintUsageError(*picked.usageError);
      return convert::kExitUsage;
    }
    o.format = picked.format;
  }

  const Plan plan = MakePlan(o.inputs, o.output, {o.format, !convertsNothing, o.keepExtension});
  if (plan.usageError) {
    PrintUsageError(*plan.usageError);
    return convert::kExitUsage;
  }
  if (convert::IsBinary(o.format) && !convertsNothing) {
    for (const auto& task : plan.tasks) {
      if (!task.refused &&
          (task.output ? IsTerminal(*task.output) : ::isatty(STDOUT_FILENO) != 0)) {
        PrintUsageError(
            fmt::format("-t {} writes a binary package: use -o FILE, or redirect standard "
                        "output to a file",
                        convert::FormatName(o.format)));
        return convert::kExitUsage;
      }
    }
  }
  if (const auto conflict = ReportConflict(o, plan)) {
    PrintUsageError(*conflict);
    return convert::kExitUsage;
  }
  std::optional<ReportWriter> report;
  try {
    if (o.report) report.emplace(*o.report);
  } catch (const host::Error& e) {
    PrintError(e.what());
    return convert::kExitIo;
  }

  const std::size_t count = plan.tasks.size();
  // Standard input and pipes are read here, before any worker is forked, so that every worker
  // holds their bytes.
  std::vector<std::vector<std::uint8_t>> wholeInputs(count);
  std::vector<std::optional<Outcome>> readFailures(count);
  for (std::size_t i = 0; i < count && StopSignal() == 0; ++i) {
    const Task& task = plan.tasks[i];
    if (!task.readWhole || task.refused) continue;
    auto read = ReadWhole(task.input, o.maxInput, o.timeoutSeconds);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read))
      wholeInputs[i] = std::move(*bytes);
    else
      readFailures[i] = std::get<Outcome>(std::move(read));
  }

  int worst = convert::kExitOk;
  std::vector<Outcome> all;
  std::size_t skippedCount = 0;
  std::vector<std::optional<std::string>> skipped(count);
  const auto record = [&](std::size_t i, Outcome outcome) {
    const Task& task = plan.tasks[i];
    if (skipped[i]) {
      ++skippedCount;
      if (o.verbose) PrintError(fmt::format("{}: skipped: {}", InputName(task.input), *skipped[i]));
      if (report) report->AddSkipped(task.input, *skipped[i]);
      return;
    }
    if (!outcome.ok()) outcome.message = WithPath(task.input, outcome.message);
    if (o.identify) PrintIdentification(o, task.input, outcome);
    if (o.info) PrintInfo(o, task.input, outcome);
    const bool shownByIdentify =
        o.identify && (o.json || outcome.error != host::ErrorCategory::kIo);
    if (!outcome.ok() && !shownByIdentify) PrintError(outcome.message);
    if (!o.info && !o.quiet)
      for (const std::string& warning : outcome.warnings) PrintError("warning: " + warning);
    if (outcome.ok() && o.verbose && !convertsNothing)
      PrintError(fmt::format("{}: converted to {} ({} characters, {} paragraphs, {:.0f} ms)",
                             InputName(task.input),
                             task.output ? task.output->string() : "standard output",
                             outcome.characters, outcome.paragraphs, outcome.milliseconds));
    if (report) report->Add(task.input, outcome);
    worst = convert::MoreSevere(worst, convert::ExitCodeFor(outcome));
    all.push_back(std::move(outcome));
  };
  Progress progress(count, !o.quiet);
  std::vector<std::unique_ptr<PendingOutput>> pending(count);
  // Outcomes are printed and reported in input order, whatever order the workers end in.
  std::vector<std::optional<Outcome>> ended(count);
  std::size_t nextToRecord = 0;
  const auto recordInOrder = [&] {
    while (nextToRecord < count && ended[nextToRecord]) {
      record(nextToRecord, std::move(*ended[nextToRecord]));
      ended[nextToRecord].reset();
      ++nextToRecord;
    }
  };

  WorkerCallbacks callbacks;
  callbacks.prepare = [&](std::size_t i) -> std::optional<Outcome> {
    const Task& task = plan.tasks[i];
    if (task.refused) return task.refused;
    if (readFailures[i]) return readFailures[i];
    if (task.skipped) {
      skipped[i] = *task.skipped;
      return Outcome{};
    }
    if (!task.output) return std::nullopt;
    if (o.skipExisting && !task.readWhole && UpToDate(task.input, *task.output)) {
      skipped[i] = "its output is up to date";
      return Outcome{};
    }
    try {
      pending[i] = std::make_unique<PendingOutput>(*task.output);
    } catch (const host::Error& e) {
      return Outcome::Failed(e.category(), e.what());
    }
    return std::nullopt;
  };
  callbacks.outputFd = [&](std::size_t i) { return pending[i] ? pending[i]->fd() : -1; };
  callbacks.work = [&](std::size_t i, int outputFd,
                       const std::function<void(const Outcome&)>& endNow) -> Outcome {
    const Task& task = plan.tasks[i];
    const std::string name = InputName(task.input);
    const auto open = [&]() -> std::unique_ptr<host::HostStreamBase> {
      if (task.readWhole) return std::make_unique<host::MemoryStream>(wholeInputs[i]);
      return host::FileStream::Open(name);
    };
    if (o.identify) return convert::IdentifyDocument(*filter, open, name);
    convert::ConversionRequest request;
    request.documentName = name;
    request.format = o.format;
    request.paper = o.paper;
    request.render.codePage = o.codePage;
    request.render.fields = o.fields;
    request.render.wrapWidth = o.width;
    request.render.title = task.readWhole && task.input == kStandardInputName
                               ? std::string("document")
                               : task.input.stem().string();
    request.endNow = endNow;
    request.salvage = o.salvage;
    request.salvageHint = "--salvage recovers what the file still holds";
    // --max-output is documented as bytes of output alone.
    request.maxOutputCalls = convert::OutputCallCeiling(o.maxOutput);
    if (o.info) return convert::DescribeDocumentFile(*filter, open, request, o.maxOutput);
    convert::FileDescriptorOutput output(outputFd >= 0 ? outputFd : STDOUT_FILENO,
                                         task.output ? task.output->string() : "standard output",
                                         o.maxOutput);
    return convert::ConvertDocument(*filter, open, output, request);
  };
  callbacks.finish = [&](std::size_t i, Outcome& outcome) {
    if (auto& out = pending[i]) {
      if (outcome.hasOutput()) {
        try {
          out->Commit();
        } catch (const host::Error& e) {
          outcome = Outcome::Failed(e.category(), e.what());
        }
      } else {
        out->Discard();
      }
      out.reset();
    }
    ended[i] = outcome;
    progress.Clear();
    recordInOrder();
    progress.Advance(plan.tasks[i].input.string());
  };
  callbacks.stopRequested = [] { return StopSignal() != 0; };
  if (StopSignal() == 0) RunInWorkers(count, o.jobs, o.timeoutSeconds, callbacks);
  progress.Clear();

  const int stopSignal = StopSignal();
  if (stopSignal != 0) {
    // The workers are gone: what they were writing is removed, and every document that did
    // finish is still reported, in input order, so that a rerun with --skip-existing goes on
    // from here.
    for (auto& out : pending) out.reset();
    for (std::size_t i = nextToRecord; i < count; ++i)
      if (ended[i]) record(i, std::move(*ended[i]));
  }

  if (report) {
    try {
      report->Close();
    } catch (const host::Error& e) {
      PrintError(e.what());
      worst = convert::MoreSevere(worst, convert::kExitIo);
    }
  }
  const bool batch = count > 1;
  if (batch && !o.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string summary = convert::RunSummary(all,
                                              o.identify ? "files are documents"
                                              : o.info   ? "documents described"
                                                         : "documents converted",
                                              seconds);
    if (skippedCount > 0) summary += fmt::format("; {} skipped", skippedCount);
    if (stopSignal != 0)
      summary += fmt::format("; {}, {} not finished", Interruption(stopSignal),
                             count - all.size() - skippedCount);
    PrintError(summary);
  } else if (stopSignal != 0) {
    PrintError(Interruption(stopSignal));
  }
  if (stopSignal != 0) return 128 + stopSignal;
  return worst;
}

}  // namespace
}  // namespace jw::jwconvert

int main(int argc, char** argv) {
  auto parsed = jw::jwconvert::ParseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitCode;
  try {
    return jw::jwconvert::Run(std::move(*parsed.options));
  } catch (const std::exception& e) {
    fmt::print(stderr, "jwconvert: {}\n", e.what());
    return jw::convert::kExitIo;
  }
}
