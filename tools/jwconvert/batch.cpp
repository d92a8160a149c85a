#include "tools/jwconvert/batch.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "convert/service/byte_text.h"
#include "convert/service/conversion_service.h"
#include "convert/service/report_record.h"
#include "convert/service/run_summary.h"
#include "convert/support/owned_temporary.h"
#include "host/error.h"
#include "tools/jwconvert/interrupt.h"
#include "tools/jwconvert/messages.h"
#include "tools/jwconvert/standard_output.h"
#include "tools/jwconvert/whole_input.h"

namespace jw::jwconvert {
namespace {

using convert::Outcome;

// Messages from the worker machinery (a crash, a timeout) do not know the document's name.
std::string WithPath(const std::filesystem::path& input, const std::string& message) {
  const std::string path = InputName(input);
  if (message.compare(0, path.size(), path) == 0) return message;
  return fmt::format("{}: {}", path, message);
}

void PrintIdentification(const Options& o, const std::filesystem::path& input,
                         const Outcome& outcome) {
  if (o.json) {
    PrintToStandardOutput(
        convert::JsonLine(convert::IdentificationRecord(input.string(), outcome)) + "\n");
    return;
  }
  if (outcome.ok()) {
    PrintToStandardOutput(fmt::format("{}: JustWrite/Q&A Write document, layout version {}\n",
                                      convert::EscapeControlBytes(InputName(input)),
                                      outcome.layoutVersion));
  } else if (outcome.error != host::ErrorCategory::kIo) {
    // Not a document, damaged, or the filter crashed on it: the message starts with the path.
    PrintToStandardOutput(convert::EscapeControlBytes(outcome.message) + "\n");
  }
}

void PrintInfo(const Options& o, const std::filesystem::path& input, const Outcome& outcome) {
  if (o.json) {
    PrintToStandardOutput(convert::JsonLine(convert::InfoRecord(input.string(), outcome)) + "\n");
    return;
  }
  if (outcome.document) PrintToStandardOutput(convert::InfoText(input.string(), outcome));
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

bool ClosedPipe(int signal) { return signal == SIGPIPE; }

std::string Interruption(int signal) {
  return fmt::format("interrupted by {}", signal == SIGINT ? "SIGINT" : "SIGTERM");
}

}  // namespace

// An output appears only whole: kept when the document gave output, else removed; a failure to
// keep it is the document's outcome.
template <typename Owner>
void Batch::CommitOrDiscard(Owner& file, Outcome& outcome) const {
  if (!file) return;
  if (outcome.hasOutput()) {
    try {
      file->Commit(o_.keepMtime ? outcome.modified : std::nullopt);
    } catch (const host::Error& e) {
      outcome = Outcome::Failed(e.category(), e.what());
    }
  } else {
    file->Discard();
  }
  file.reset();
}

Batch::Batch(const Options& options, const host::FilterLibrary& filter, const Plan& plan,
             std::optional<ReportWriter> report, std::chrono::steady_clock::time_point started)
    : o_(options),
      filter_(filter),
      plan_(plan),
      report_(std::move(report)),
      started_(started),
      progress_(plan.tasks.size(), !options.quiet),
      tasks_(plan.tasks.size()),
      run_(::getpid()) {
  // Coarse, as the kernel's own time stamps are, so that a change made after this instant never
  // looks older than it.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &startedOnDisk_);
}

int Batch::Run() {
  ReadWholeInputs();
  if (StopSignal() == 0) RunInWorkers(tasks_.size(), o_.jobs, o_.timeoutSeconds, *this);
  progress_.Clear();
  CheckStandardOutput();
  const int stopSignal = StopSignal();
  if (stopSignal != 0) {
    // The workers are gone: what they were writing is removed, and every document that did
    // finish is still reported, in input order, so that a rerun with --skip-existing goes on
    // from here.
    for (TaskState& state : tasks_) state.pending.reset();
    for (std::size_t i = nextToRecord_; i < tasks_.size(); ++i)
      if (tasks_[i].ended) Record(i, std::move(*tasks_[i].ended));
  }
  CloseReport();
  // The report's own reader may be the one that went away.
  if (stopSignal == 0 && ClosedPipe(StopSignal())) return 128 + SIGPIPE;
  PrintSummary(stopSignal);
  if (stopSignal != 0) return 128 + stopSignal;
  return worst_;
}

void Batch::ReadWholeInputs() {
  for (std::size_t i = 0; i < tasks_.size() && StopSignal() == 0; ++i) {
    const Task& task = plan_.tasks[i];
    if (!task.readWhole || task.refused) continue;
    auto read = ReadWhole(task.input, o_.maxInput, o_.timeoutSeconds);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read))
      tasks_[i].wholeInput = std::move(*bytes);
    else
      tasks_[i].readFailure = std::get<Outcome>(std::move(read));
  }
}

std::optional<Outcome> Batch::Prepare(std::size_t i) {
  const Task& task = plan_.tasks[i];
  TaskState& state = tasks_[i];
  if (task.refused) return task.refused;
  if (state.readFailure) return state.readFailure;
  if (task.skipped) {
    state.skipped = *task.skipped;
    return Outcome{};
  }
  if (!task.output) return std::nullopt;
  if (o_.skipExisting && !task.readWhole && UpToDate(task.input, *task.output)) {
    state.skipped = "its output is up to date";
    return Outcome{};
  }
  try {
    // A plain file is created, written and renamed by the worker: the parent would otherwise do
    // the file system's work of every document of the batch one after another.
    state.pending =
        std::make_unique<PendingOutput>(*task.output, task.outputDirectoryMayBeMade, true);
  } catch (const host::Error& e) {
    return Outcome::Failed(e.category(), e.what());
  }
  return std::nullopt;
}

TaskOutput Batch::OutputOf(std::size_t i) {
  const auto& pending = tasks_[i].pending;
  if (!pending) return {};
  if (pending->inWorker()) return {-1, pending->target().native()};
  return {pending->fd(), {}};
}

void Batch::Abandoned(std::span<const std::size_t> tasks) {
  std::vector<std::filesystem::path> targets;
  for (const std::size_t i : tasks)
    if (const auto& pending = tasks_[i].pending; pending && pending->inWorker())
      targets.push_back(pending->target());
  convert::RemoveOwnTemporariesOf(targets);
  // A worker stopped between putting a document's file in place and answering for it leaves a
  // finished output that no report line would account for: it goes too, so that the document
  // counts as not finished, file and all, and a rerun with --skip-existing converts it again.
  for (const auto& target : targets) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool changedByThisRun =
        st.st_ctim.tv_sec > startedOnDisk_.tv_sec || (st.st_ctim.tv_sec == startedOnDisk_.tv_sec &&
                                                      st.st_ctim.tv_nsec >= startedOnDisk_.tv_nsec);
    if (changedByThisRun) ::unlink(target.c_str());
  }
}

TaskResult Batch::Work(std::size_t i, const TaskOutput& target,
                       const std::function<void(const TaskResult&)>& endNow) {
  const Task& task = plan_.tasks[i];
  const std::string name = InputName(task.input);
  const auto open = [&]() -> std::unique_ptr<host::HostStreamBase> {
    if (task.readWhole) return std::make_unique<host::MemoryStream>(tasks_[i].wholeInput);
    return host::FileStream::Open(name);
  };
  if (o_.identify) return {convert::IdentifyDocument(filter_, open, name)};
  convert::ConversionRequest request;
  request.documentName = name;
  request.format = o_.format;
  request.paper = o_.paper;
  request.render.codePage = o_.codePage;
  request.render.fields = o_.fields;
  request.render.dateFormat = o_.dateFormat;
  request.render.compression = o_.compression;
  request.render.fonts = o_.fonts;
  request.render.wrapWidth = o_.width;
  request.render.layout = o_.layout;
  request.render.memo = &memo_;
  request.render.title = task.readWhole && task.input == kStandardInputName
                             ? std::string("document")
                             : task.input.stem().string();
  request.salvage = o_.salvage;
  request.salvageHint = "--salvage recovers what the file still holds";
  // --max-output is documented as bytes of output alone.
  request.maxOutputCalls = convert::OutputCallCeiling(o_.maxOutput);
  if (o_.info) {
    request.endNow = [&endNow](const Outcome& outcome) { endNow({outcome}); };
    return {convert::DescribeDocumentFile(filter_, open, request, o_.maxOutput)};
  }
  std::optional<WorkerOutputFile> file;
  if (!target.file.empty()) {
    try {
      file.emplace(*task.output, target.file, run_, task.outputDirectoryMayBeMade);
    } catch (const host::Error& e) {
      return {Outcome::Failed(e.category(), e.what())};
    }
  }
  const int outputFd = file ? file->fd() : target.fd;
  convert::FileDescriptorOutput output(outputFd >= 0 ? outputFd : STDOUT_FILENO,
                                       task.output ? task.output->string() : "standard output",
                                       o_.maxOutput);
  request.endNow = [this, &endNow, &output, &file](const Outcome& stopped) {
    Outcome outcome = stopped;
    output.Flush();
    CommitInWorker(file, outcome);
    endNow({std::move(outcome), output.writeError()});
  };
  Outcome outcome = convert::ConvertDocument(filter_, open, output, request);
  // What a failed conversion gathered goes out now, so that its write error is known.
  output.Flush();
  CommitInWorker(file, outcome);
  return {std::move(outcome), output.writeError()};
}

void Batch::CommitInWorker(std::optional<WorkerOutputFile>& file, Outcome& outcome) const {
  CommitOrDiscard(file, outcome);
}

void Batch::Finish(std::size_t i, Outcome& outcome, int writeError) {
  if (writeError == EPIPE) {
    tasks_[i].pending.reset();
    StopForClosedPipe();
    return;
  }
  Commit(tasks_[i], outcome);
  tasks_[i].ended = outcome;
  progress_.Clear();
  RecordInOrder();
  progress_.Advance(plan_.tasks[i].input.string());
}

bool Batch::StopRequested() { return StopSignal() != 0; }

void Batch::Commit(TaskState& state, Outcome& outcome) { CommitOrDiscard(state.pending, outcome); }

void Batch::RecordInOrder() {
  while (nextToRecord_ < tasks_.size() && tasks_[nextToRecord_].ended) {
    Record(nextToRecord_, std::move(*tasks_[nextToRecord_].ended));
    tasks_[nextToRecord_].ended.reset();
    ++nextToRecord_;
  }
}

// Prints the task's outcome as the options ask, reports it and counts it.
void Batch::Record(std::size_t i, Outcome outcome) {
  const Task& task = plan_.tasks[i];
  if (const auto& skipped = tasks_[i].skipped) {
    ++skippedCount_;
    if (o_.verbose) PrintError(fmt::format("{}: skipped: {}", InputName(task.input), *skipped));
    if (report_) report_->AddSkipped(task.input, *skipped, ReportedFileOf(i, {}));
    return;
  }
  if (!outcome.ok()) outcome.message = WithPath(task.input, outcome.message);
  if (o_.identify) PrintIdentification(o_, task.input, outcome);
  if (o_.info) PrintInfo(o_, task.input, outcome);
  const bool shownByIdentify =
      o_.identify && (o_.json || outcome.error != host::ErrorCategory::kIo);
  if (!outcome.ok() && !shownByIdentify) PrintError(outcome.message);
  if (!o_.info && !o_.noWarnings)
    for (const std::string& warning : outcome.warnings) PrintError("warning: " + warning);
  const bool convertsNothing = o_.identify || o_.info;
  if (outcome.ok() && o_.verbose && !convertsNothing)
    PrintError(fmt::format("{}: converted to {} ({} characters, {} paragraphs, {:.0f} ms)",
                           InputName(task.input),
                           task.output ? task.output->string() : "standard output",
                           outcome.characters, outcome.paragraphs, outcome.milliseconds));
  if (report_) report_->Add(task.input, outcome, ReportedFileOf(i, outcome));
  worst_ = convert::MoreSevere(worst_, convert::ExitCodeFor(outcome));
  recorded_.push_back(std::move(outcome));
}

// Where the task's output went and what its input was, for its report line: the output file
// only when this run wrote one and kept it (skipped documents keep an earlier run's), the size
// of what was read of standard input or a pipe.
convert::ReportedFile Batch::ReportedFileOf(std::size_t i, const Outcome& outcome) const {
  const Task& task = plan_.tasks[i];
  const TaskState& state = tasks_[i];
  convert::ReportedFile file;
  if (task.readWhole) {
    if (!task.refused && !state.readFailure) file.size = state.wholeInput.size();
  } else {
    file = convert::InputFileFacts(task.input.string());
  }
  const bool converts = !o_.identify && !o_.info && !state.skipped;
  if (converts && task.output && outcome.hasOutput() && !task.refused)
    file.output = task.output->string();
  return file;
}

void Batch::CloseReport() {
  if (!report_) return;
  try {
    report_->Close();
  } catch (const host::Error& e) {
    PrintError(e.what());
    worst_ = convert::MoreSevere(worst_, convert::kExitIo);
  }
}

// What jwconvert printed itself must have reached standard output: a run whose identifications
// were lost is no success.
void Batch::CheckStandardOutput() {
  const int error = FlushStandardOutput();
  if (error == 0 || error == EPIPE) return;
  PrintError(host::SystemError("standard output", "cannot write", error).what());
  worst_ = convert::MoreSevere(worst_, convert::kExitIo);
}

// Nothing after a closed pipe: a reader that went away asked for no more, as with cat.
void Batch::PrintSummary(int stopSignal) const {
  if (ClosedPipe(stopSignal)) return;
  const std::size_t count = tasks_.size();
  if (count > 1 && !o_.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string summary = convert::RunSummary(recorded_,
                                              o_.identify ? "files are documents"
                                              : o_.info   ? "documents described"
                                                          : "documents converted",
                                              seconds);
    if (skippedCount_ > 0) summary += fmt::format("; {} skipped", skippedCount_);
    if (stopSignal != 0)
      summary += fmt::format("; {}, {} not finished", Interruption(stopSignal),
                             count - recorded_.size() - skippedCount_);
    PrintError(summary);
  } else if (stopSignal != 0) {
    PrintError(Interruption(stopSignal));
  }
}

}  // namespace jw::jwconvert
