// jwconvert: converts JustWrite and Q&A Write documents, or identifies them.
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "convert/conversion_service.h"
#include "convert/report_record.h"
#include "convert/run_summary.h"
#include "host/error.h"
#include "host/filter_library.h"
#include "tools/jwconvert/options.h"
#include "tools/jwconvert/output_file.h"
#include "tools/jwconvert/plan.h"
#include "tools/jwconvert/progress.h"
#include "tools/jwconvert/report.h"
#include "tools/jwconvert/worker_pool.h"

namespace jw::jwconvert {
namespace {

using convert::Outcome;

void PrintError(std::string_view message) { fmt::print(stderr, "jwconvert: {}\n", message); }

// Messages from the worker machinery (a crash, a timeout) do not know the document's name.
std::string WithPath(const std::filesystem::path& input, const std::string& message) {
  const std::string path = input.string();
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
    fmt::print("{}: JustWrite/Q&A Write document, layout version {}\n", input.string(),
               outcome.layoutVersion);
  } else if (outcome.error != host::ErrorCategory::kIo) {
    // Not a document, damaged, or the filter crashed on it: the message starts with the path.
    fmt::print("{}\n", outcome.message);
  }
}

int Run(const Options& o) {
  const auto started = std::chrono::steady_clock::now();
  std::optional<host::FilterLibrary> filter;
  try {
    filter.emplace(host::FilterLibrary::Load(o.filter));
  } catch (const host::Error& e) {
    PrintError(e.what());
    return convert::kExitIo;
  }

  const Plan plan = MakePlan(o.inputs, o.output, o.format, !o.identify);
  if (plan.usageError) {
    PrintError(*plan.usageError);
    return convert::kExitUsage;
  }
  if (convert::IsBinary(o.format) && !o.identify && ::isatty(STDOUT_FILENO)) {
    for (const auto& task : plan.tasks) {
      if (!task.output && !task.refused) {
        PrintError(
            fmt::format("-t {} writes a binary package: use -o FILE, or redirect standard "
                        "output to a file",
                        convert::FormatName(o.format)));
        return convert::kExitUsage;
      }
    }
  }
  if (o.report) {
    for (const auto& task : plan.tasks) {
      if (SameFile(task.input, *o.report)) {
        PrintError(fmt::format("--report {}: refusing to overwrite an input", o.report->string()));
        return convert::kExitUsage;
      }
    }
  }
  std::optional<ReportWriter> report;
  try {
    if (o.report) report.emplace(*o.report);
  } catch (const host::Error& e) {
    PrintError(e.what());
    return convert::kExitIo;
  }

  int worst = convert::kExitOk;
  std::vector<Outcome> all;
  const auto record = [&](const std::filesystem::path& input, Outcome outcome) {
    if (!outcome.ok()) outcome.message = WithPath(input, outcome.message);
    if (o.identify) PrintIdentification(o, input, outcome);
    const bool shownByIdentify =
        o.identify && (o.json || outcome.error != host::ErrorCategory::kIo);
    if (!outcome.ok() && !shownByIdentify) PrintError(outcome.message);
    if (report) report->Add(input, outcome);
    worst = convert::MoreSevere(worst, convert::ExitCodeFor(outcome));
    all.push_back(std::move(outcome));
  };
  const std::size_t count = plan.tasks.size();
  Progress progress(count, !o.quiet);
  std::vector<std::unique_ptr<PendingOutput>> pending(count);
  // Outcomes are printed and reported in input order, whatever order the workers end in.
  std::vector<std::optional<Outcome>> ended(count);
  std::size_t nextToRecord = 0;

  WorkerCallbacks callbacks;
  callbacks.prepare = [&](std::size_t i) -> std::optional<Outcome> {
    const Task& task = plan.tasks[i];
    if (task.refused) return task.refused;
    if (!task.output) return std::nullopt;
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
    const std::string name = task.input.string();
    const auto open = [&name] { return host::FileStream::Open(name); };
    if (o.identify) return convert::IdentifyDocument(*filter, open, name);
    convert::FileDescriptorOutput output(outputFd >= 0 ? outputFd : STDOUT_FILENO,
                                         task.output ? task.output->string() : "standard output",
                                         o.maxOutput);
    convert::ConversionRequest request;
    request.documentName = name;
    request.format = o.format;
    request.render.codePage = o.codePage;
    request.render.title = task.input.stem().string();
    request.endNow = endNow;
    request.salvage = o.salvage;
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
    while (nextToRecord < count && ended[nextToRecord]) {
      record(plan.tasks[nextToRecord].input, std::move(*ended[nextToRecord]));
      ended[nextToRecord].reset();
      ++nextToRecord;
    }
    progress.Advance(plan.tasks[i].input.string());
  };
  RunInWorkers(count, o.jobs, o.timeoutSeconds, callbacks);
  progress.Clear();

  if (report) {
    try {
      report->Close();
    } catch (const host::Error& e) {
      PrintError(e.what());
      worst = convert::MoreSevere(worst, convert::kExitIo);
    }
  }
  const bool batch = all.size() > 1;
  if (batch && !o.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    PrintError(convert::RunSummary(all, o.identify ? "files are documents" : "documents converted",
                                   seconds));
  }
  return worst;
}

}  // namespace
}  // namespace jw::jwconvert

int main(int argc, char** argv) {
  auto parsed = jw::jwconvert::ParseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitCode;
  try {
    return jw::jwconvert::Run(*parsed.options);
  } catch (const std::exception& e) {
    fmt::print(stderr, "jwconvert: {}\n", e.what());
    return jw::convert::kExitIo;
  }
}
