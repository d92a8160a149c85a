#include "tools/jwconvert/report.h"

#include <cerrno>

#include "convert/report_record.h"
#include "host/error.h"

namespace jw::jwconvert {

ReportWriter::ReportWriter(const std::filesystem::path& path)
    : path_(path), file_(std::fopen(path.c_str(), "we"), &std::fclose) {
  if (!file_) throw host::SystemError(path.string(), "cannot write the report", errno);
}

void ReportWriter::Add(const std::filesystem::path& input, const convert::Outcome& outcome) {
  if (!file_) return;
  const std::string text = convert::JsonLine(convert::ReportRecord(input.string(), outcome));
  std::fputs(text.c_str(), file_.get());
  std::fputc('\n', file_.get());
  std::fflush(file_.get());
}

void ReportWriter::Close() {
  if (!file_) return;
  const bool failed = std::ferror(file_.get()) != 0;
  std::FILE* f = file_.release();
  if (std::fclose(f) != 0 || failed)
    throw host::SystemError(path_.string(), "cannot write the report", errno ? errno : EIO);
}

}  // namespace jw::jwconvert
