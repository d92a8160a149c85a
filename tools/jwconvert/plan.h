// Turns the inputs of the command line into one task per document and decides where each
// document's output goes.
//
// One file input without -o (or with -o -) goes to standard output; with -o it goes to that
// file, whose directory must exist, or into it when -o is an existing directory or ends in '/'.
// Several inputs, or any directory input, need -o naming a directory: a file input goes to
// DIR/<name>, and each file found under a directory input goes to DIR/<its path below that
// directory>, in both cases with the extension of the format in place of its own. Where two inputs
// bound for one directory share a stem (LETTER.JW, LETTER.BAK), both keep their whole name
// (LETTER.JW.txt, LETTER.BAK.txt); the names are decided from the whole list before anything is
// converted, so a rerun gives the same ones. An -o directory and the directories below it are made
// as they are needed; the directory of an -o file never is, since a mistyped path would otherwise
// scatter directories. The output directory and everything under it are never read as input; an
// output directory inside a directory input may hold only earlier outputs (files with a format's
// extension, hidden files), since documents there would silently go unconverted.
//
// "-" is standard input, and a pipe or FIFO named on the command line is read like it: whole,
// into memory. Other files that are not regular (devices, sockets) are refused when named and
// skipped inside a directory. Whatever in a tree cannot be opened (a directory that cannot be
// listed, a dangling or looping link) is a task refused with the reason, as it is when named.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/render/format_registry.h"
#include "convert/service/outcome.h"

namespace jw::jwconvert {

struct Task {
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;  // none: standard output
  bool outputDirectoryMayBeMade = false;        // the output is below an -o directory
  bool readWhole = false;  // standard input, a pipe or a FIFO: read into memory first
  // Set when the task is refused before it runs: the input cannot be opened, or its output
  // would overwrite an input or a file another input already writes.
  std::optional<convert::Outcome> refused;
  // Set for a file found in a directory that is not a document candidate at all (a device, a
  // socket, a FIFO): listed in the report, counted as skipped, never read.
  std::optional<std::string> skipped;
};

struct Plan {
  std::vector<Task> tasks;
  std::optional<std::string> usageError;  // the whole command line is refused
};

struct PlanSettings {
  convert::Format format = convert::Format::kText;
  bool withOutputs = true;     // false (for --identify) keeps every output empty
  bool keepExtension = false;  // every output keeps its input's whole name
};

inline constexpr std::string_view kStandardInputName = "-";

Plan MakePlan(const std::vector<std::filesystem::path>& inputs,
              const std::optional<std::filesystem::path>& output, const PlanSettings& settings);

// True when `a` and `b` name one file (the same inode, or the same normalised path).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace jw::jwconvert
