// The --report file: one JSON line per document, written as each document ends. "-" writes the
// lines to standard output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "convert/service/outcome.h"

namespace jw::jwconvert {

class ReportWriter {
 public:
  // Throws host::Error(kIo) when the file cannot be created.
  explicit ReportWriter(const std::filesystem::path& path);

  void Add(const std::filesystem::path& input, const convert::Outcome& outcome);
  // A document that was not converted, and why ("its output is up to date", "a FIFO").
  void AddSkipped(const std::filesystem::path& input, const std::string& why);
  // Throws host::Error(kIo) when the report could not be written completely.
  void Close();

  static bool IsStandardOutput(const std::filesystem::path& path) { return path == "-"; }

 private:
  void Write(const std::string& line);

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace jw::jwconvert
