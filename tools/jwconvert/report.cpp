#include "tools/jwconvert/report.h"

#include <cerrno>
#include <cmath>

#include "host/error.h"

namespace jw::jwconvert {

nlohmann::json ReportLine(const std::filesystem::path& input, const Outcome& outcome) {
  nlohmann::json line;
  line["path"] = input.string();
  line["status"] = StatusName(outcome);
  line["error"] = outcome.ok() ? nlohmann::json(nullptr) : nlohmann::json(outcome.message);
  line["layoutVersion"] =
      outcome.layoutVersion < 0 ? nlohmann::json(nullptr) : nlohmann::json(outcome.layoutVersion);
  line["characters"] = outcome.characters;
  line["paragraphs"] = outcome.paragraphs;
  line["milliseconds"] = std::round(outcome.milliseconds * 1000) / 1000;
  return line;
}

ReportWriter::ReportWriter(const std::filesystem::path& path)
    : path_(path), file_(std::fopen(path.c_str(), "we"), &std::fclose) {
  if (!file_) throw host::SystemError(path.string(), "cannot write the report", errno);
}

void ReportWriter::Add(const std::filesystem::path& input, const Outcome& outcome) {
  if (!file_) return;
  // Paths are bytes; invalid UTF-8 is replaced rather than aborting the report.
  const std::string text =
      ReportLine(input, outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
