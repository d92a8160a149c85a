/*
 * Writes one JSON line per document and flushes it at once, so a reader can follow the run. Add
 * and AddSkipped both end in Write, which keeps the first failed flush in writeError_ and drops
 * later lines instead of throwing. Close has to be called at the end, because only there does such
 * an error reach the caller.
 */
#include "tools/jwconvert/report.h"

#include <cerrno>

#include "convert/service/report_record.h"
#include "host/error.h"
#include "tools/jwconvert/interrupt.h"
#include "tools/jwconvert/standard_output.h"

namespace jw::jwconvert {
namespace {

int CloseUnlessStandardOutput(std::FILE* f) {
  // Standard output is flushed but stays open for the rest of the process.
  return f == stdout ? std::fflush(f) : std::fclose(f);
}

}  // namespace

ReportWriter::ReportWriter(const std::filesystem::path& path)
    : path_(path),
      file_(NamesStandardOutput(path) ? stdout : std::fopen(path.c_str(), "we"),
            &CloseUnlessStandardOutput) {
  if (!file_) throw host::SystemError(path.string(), "cannot write the report", errno);
}

void ReportWriter::Add(const std::filesystem::path& input, const convert::Outcome& outcome,
                       const convert::ReportedFile& file) {
  Write(convert::JsonLine(convert::ReportRecord(input.string(), outcome, file)));
}

void ReportWriter::AddSkipped(const std::filesystem::path& input, const std::string& why,
                              const convert::ReportedFile& file) {
  auto record = convert::ReportRecord(input.string(), convert::Outcome{}, file);
  record["status"] = "skipped";
  record["error"] = why;
  record["layoutVersion"] = nullptr;
  Write(convert::JsonLine(record));
}

void ReportWriter::Write(const std::string& line) {
  if (!file_ || writeError_ != 0) return;
  std::fputs(line.c_str(), file_.get());
  std::fputc('\n', file_.get());
  if (std::fflush(file_.get()) != 0) {
    writeError_ = errno != 0 ? errno : EIO;
    if (writeError_ == EPIPE) StopForClosedPipe();
  }
}

void ReportWriter::Close() {
  if (!file_) return;
  // Read before closing, which ends the stream's life. It also catches a failed fputs or fputc
  // whose fflush then succeeded.
  const bool failed = std::ferror(file_.get()) != 0;
  std::FILE* f = file_.release();
  errno = 0;
  const bool closed = CloseUnlessStandardOutput(f) == 0;
  if (closed && !failed) return;
  // The earliest error wins: after ENOSPC in Write, ENOSPC is reported whatever closing gives. EIO
  // stands in when no errno was set.
  const int error = writeError_ != 0 ? writeError_ : errno != 0 ? errno : EIO;
  if (error == EPIPE) {
    StopForClosedPipe();
    return;
  }
  throw host::SystemError(path_.string(), "cannot write the report", error);
}

}  // namespace jw::jwconvert
