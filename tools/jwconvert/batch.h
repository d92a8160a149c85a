// One run of jwconvert over its planned tasks: standard input and pipes read first, each task
// prepared (skipped, refused, or its output file opened), converted in a worker, its output
// committed, and its outcome printed and reported in input order, whatever order the workers end
// in; then the report closed and the summary printed. A document whose output's reader went away
// is not finished: it stops the run as a closed pipe, and the documents that did finish are
// reported.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/render/markup_memo.h"
#include "convert/service/outcome.h"
#include "convert/service/report_record.h"
#include "host/filter_library.h"
#include "tools/jwconvert/options.h"
#include "tools/jwconvert/output_file.h"
#include "tools/jwconvert/plan.h"
#include "tools/jwconvert/progress.h"
#include "tools/jwconvert/report.h"
#include "tools/jwconvert/worker_output_file.h"
#include "tools/jwconvert/worker_scheduler.h"

namespace jw::jwconvert {

class Batch final : public TaskRunner {
 public:
  Batch(const Options& options, const host::FilterLibrary& filter, const Plan& plan,
        std::optional<ReportWriter> report, std::chrono::steady_clock::time_point started);

  // The exit code of the run.
  int Run();

 private:
  // What one task holds between its steps.
  struct TaskState {
    // Standard input or a pipe, read before any worker is forked, so that every worker holds
    // its bytes.
    std::vector<std::uint8_t> wholeInput;
    std::optional<convert::Outcome> readFailure;
    std::optional<std::string> skipped;      // why it is not converted
    std::unique_ptr<PendingOutput> pending;  // its output, until committed or discarded
    std::optional<convert::Outcome> ended;   // waiting for the tasks before it to be recorded
  };

  void ReadWholeInputs();
  std::optional<convert::Outcome> Prepare(std::size_t i) override;
  TaskOutput OutputOf(std::size_t i) override;
  TaskResult Work(std::size_t i, const TaskOutput& output,
                  const std::function<void(const TaskResult&)>& endNow) override;
  void Abandoned(std::span<const std::size_t> tasks) override;
  void Finish(std::size_t i, convert::Outcome& outcome, int writeError) override;
  bool StopRequested() override;

  void Commit(TaskState& state, convert::Outcome& outcome);
  // The worker's own commit of the file it wrote, as Commit.
  void CommitInWorker(std::optional<WorkerOutputFile>& file, convert::Outcome& outcome) const;
  // `file` owns an output (a pointer or an optional), reset here.
  template <typename Owner>
  void CommitOrDiscard(Owner& file, convert::Outcome& outcome) const;
  void RecordInOrder();
  void Record(std::size_t i, convert::Outcome outcome);
  convert::ReportedFile ReportedFileOf(std::size_t i, const convert::Outcome& outcome) const;
  void CloseReport();
  void CheckStandardOutput();
  void PrintSummary(int stopSignal) const;

  const Options& o_;
  const host::FilterLibrary& filter_;
  const Plan& plan_;
  std::optional<ReportWriter> report_;
  std::chrono::steady_clock::time_point started_;
  // The file system's clock when the run began: a file changed since was written by this run.
  timespec startedOnDisk_{};
  Progress progress_;
  std::vector<TaskState> tasks_;
  std::size_t nextToRecord_ = 0;
  int worst_ = 0;
  std::vector<convert::Outcome> recorded_;  // for the summary
  std::size_t skippedCount_ = 0;
  pid_t run_;  // the parent's process id, which the workers' temporaries are named for
  // Each worker's own (a copy made by the fork), kept from one document to the next.
  convert::MarkupMemo memo_;
};

}  // namespace jw::jwconvert
