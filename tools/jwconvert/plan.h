// Turns the inputs of the command line into one task per document and decides where each
// document's output goes.
//
// One file input without -o goes to standard output; with -o it goes to that file, or into it
// when -o is an existing directory or ends in '/'. Several inputs, or any directory input, need
// -o naming a directory: a file input goes to DIR/<name>, and each file found under a directory
// input goes to DIR/<its path below that directory>, in both cases with the extension of the
// format in place of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/format_registry.h"
#include "convert/outcome.h"

namespace jw::jwconvert {

struct Task {
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;  // none: standard output
  // Set when the task is refused before it runs: the input cannot be opened, or its output
  // would overwrite an input or a file another input already writes.
  std::optional<convert::Outcome> refused;
};

struct Plan {
  std::vector<Task> tasks;
  std::optional<std::string> usageError;  // the whole command line is refused
};

// `withOutputs` false (for --identify) keeps every output empty.
Plan MakePlan(const std::vector<std::filesystem::path>& inputs,
              const std::optional<std::filesystem::path>& output, convert::Format format,
              bool withOutputs);

// True when `a` and `b` name one file (the same inode, or the same normalised path).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace jw::jwconvert
