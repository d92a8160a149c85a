#include "tools/jwconvert/report.h"

#include <cerrno>

#include "convert/service/report_record.h"
#include "host/error.h"

namespace jw::jwconvert {
namespace {

int CloseUnlessStandardOutput(std::FILE* f) {
  return f == stdout ? std::fflush(f) : std::fclose(f);
}

}  // namespace

ReportWriter::ReportWriter(const std::filesystem::path& path)
    : path_(path),
      file_(IsStandardOutput(path) ? stdout : std::fopen(path.c_str(), "we"),
            &CloseUnlessStandardOutput) {
  if (!file_) throw host::SystemError(path.string(), "cannot write the report", errno);
}

void ReportWriter::Add(const std::filesystem::path& input, const convert::Outcome& outcome) {
  Write(convert::JsonLine(convert::ReportRecord(input.string(), outcome)));
}

void ReportWriter::AddSkipped(const std::filesystem::path& input, const std::string& why) {
  auto record = convert::ReportRecord(input.string(), convert::Outcome{});
  record["status"] = "skipped";
  record["error"] = why;
  record["layoutVersion"] = nullptr;
  Write(convert::JsonLine(record));
}

void ReportWriter::Write(const std::string& line) {
  if (!file_) return;
  std::fputs(line.c_str(), file_.get());
  std::fputc('\n', file_.get());
  std::fflush(file_.get());
}

void ReportWriter::Close() {
  if (!file_) return;
  const bool failed = std::ferror(file_.get()) != 0;
  std::FILE* f = file_.release();
  if (CloseUnlessStandardOutput(f) != 0 || failed)
    throw host::SystemError(path_.string(), "cannot write the report", errno ? errno : EIO);
}

}  // namespace jw::jwconvert
