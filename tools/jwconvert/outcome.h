// What became of one input, and how outcomes combine into the exit code of a run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/error.h"

namespace jw::jwconvert {

enum ExitCode : int {
  kExitOk = 0,
  kExitIo = 1,
  kExitUsage = 2,
  kExitNotThisFormat = 3,
  kExitDamaged = 4,
  kExitLimit = 5,
};

struct Outcome {
  std::optional<host::ErrorCategory> error;  // none: converted
  std::string message;                       // the error, for a person
  int layoutVersion = -1;                    // byte 8 of the file; -1 when it has none
  std::uint64_t characters = 0;
  std::uint64_t paragraphs = 0;
  double milliseconds = 0;

  bool ok() const noexcept { return !error.has_value(); }
  static Outcome Failed(host::ErrorCategory category, std::string message) {
    Outcome o;
    o.error = category;
    o.message = std::move(message);
    return o;
  }
};

int ExitCodeFor(const Outcome& outcome);
// The more severe of two exit codes: I/O errors over limits over damage over wrong type.
int MoreSevere(int a, int b);

// The status word of the report and of --identify --json.
std::string StatusName(const Outcome& outcome);

// Carries an outcome from a worker process to its parent: one JSON object.
nlohmann::json ToJson(const Outcome& outcome);
Outcome OutcomeFromJson(const nlohmann::json& json);

}  // namespace jw::jwconvert
