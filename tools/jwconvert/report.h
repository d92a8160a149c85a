// The --report file: one JSON line per document, written as each document ends. "-" writes the
// lines to standard output. A report whose reader went away (standard output into `head`, a
// FIFO) stops the run as a closed pipe does, and is then no error of its own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "convert/service/outcome.h"
#include "convert/service/report_record.h"

namespace jw::jwconvert {

class ReportWriter {
 public:
  // Throws host::Error(kIo) when the file cannot be created.
  explicit ReportWriter(const std::filesystem::path& path);

  void Add(const std::filesystem::path& input, const convert::Outcome& outcome,
           const convert::ReportedFile& file);
  // A document that was not converted, and why ("its output is up to date", "a FIFO").
  void AddSkipped(const std::filesystem::path& input, const std::string& why,
                  const convert::ReportedFile& file);
  // Throws host::Error(kIo) when the report could not be written completely.
  void Close();

 private:
  void Write(const std::string& line);

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  int writeError_ = 0;  // errno of the first line that could not be written
};

}  // namespace jw::jwconvert
