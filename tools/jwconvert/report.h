// The --report file: one JSON line per document, written as each document ends.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "convert/outcome.h"

namespace jw::jwconvert {

class ReportWriter {
 public:
  // Throws host::Error(kIo) when the file cannot be created.
  explicit ReportWriter(const std::filesystem::path& path);

  void Add(const std::filesystem::path& input, const convert::Outcome& outcome);
  // Throws host::Error(kIo) when the report could not be written completely.
  void Close();

 private:
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace jw::jwconvert
