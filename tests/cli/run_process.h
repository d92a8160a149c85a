// Runs a program with arguments (no shell) and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace jw::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnvironment = {});

}  // namespace jw::testing
