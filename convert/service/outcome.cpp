/*
 * Maps what happened to one document onto exit codes, status words and messages. Exceptions become
 * an Outcome, the category in it gives the exit code, and MoreSevere folds the codes of a batch
 * into one by their place in a severity table. Status words are made from an Outcome and can be
 * read back, in two halves: the error and the completeness.
 */
#include "convert/service/outcome.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <new>
#include <vector>

#include "convert/service/limits.h"

namespace jw::convert {
namespace {

// Runs from least to most severe, and the position is the rank. It is not numeric order: kExitIo
// is 1 but has rank 4, above kExitLimit, which is 5 with rank 3.
constexpr std::array<int, 6> kSeverityOrder = {
    kExitOk, kExitNotThisFormat, kExitDamaged, kExitLimit, kExitIo, kExitUsage};

// A code missing from the table gets rank 6, above usage errors, so MoreSevere lets it win over
// the known codes.
int Rank(int code) {
  for (std::size_t i = 0; i < kSeverityOrder.size(); ++i)
    if (kSeverityOrder[i] == code) return static_cast<int>(i);
  return static_cast<int>(kSeverityOrder.size());
}

// StatusName writes these words and the two ForStatus functions compare against them, so both
// directions must keep using the same constants.
constexpr std::string_view kOk = "ok";
constexpr std::string_view kPartial = "partial";
constexpr std::string_view kSalvaged = "salvaged";

struct ExitCodeMeaning {
  int code;
  std::string_view meaning;
};
constexpr std::array<ExitCodeMeaning, 6> kMeanings = {{
    {kExitOk, "all converted"},
    {kExitIo, "a file could not be opened, read or written"},
    {kExitUsage, "usage error"},
    {kExitNotThisFormat, "not a JustWrite or Q&A Write document"},
    {kExitDamaged, "damaged document (or the conversion crashed)"},
    {kExitLimit, "over --timeout, --max-output or --max-memory"},
}};

}  // namespace

// Rethrowing lets the handlers sort the exception by type. The bad_alloc handler has to stand
// before the one for std::exception, its base, or running out of memory would be reported as an
// I/O error. A host::Error message is passed on as it is, while the other two get the document's
// name in front.
Outcome FailedOutcome(std::exception_ptr error, const std::string& documentName) {
  try {
    std::rethrow_exception(error);
  } catch (const host::Error& e) {
    return Outcome::Failed(e.category(), e.what());
  } catch (const std::bad_alloc&) {
    return Outcome::Failed(host::ErrorCategory::kLimitExceeded, OutOfMemoryMessage(documentName));
  } catch (const std::exception& e) {
    return Outcome::Failed(host::ErrorCategory::kIo, fmt::format("{}: {}", documentName, e.what()));
  }
}

std::string OutOfMemoryReason() {
  const MemoryLimit limit = NotedMemoryLimit();
  // Zero bytes means no limit was noted, so the message names none.
  if (limit.bytes == 0) return "out of memory while converting";
  return MemoryLimitMessage(limit.bytes, limit.limitName);
}

std::string OutOfMemoryMessage(const std::string& documentName) {
  return fmt::format("{}: {}", documentName, OutOfMemoryReason());
}

int ExitCodeFor(std::optional<host::ErrorCategory> error) {
  if (!error) return kExitOk;
  switch (*error) {
    case host::ErrorCategory::kNotThisFormat:
      return kExitNotThisFormat;
    case host::ErrorCategory::kDamaged:
      return kExitDamaged;
    case host::ErrorCategory::kLimitExceeded:
      return kExitLimit;
    case host::ErrorCategory::kIo:
      return kExitIo;
  }
  // Reached only when the value matches none of the cases above.
  return kExitIo;
}

// Compares ranks, not numbers: for 1 and 5 the ranks are 4 and 3, so 1 is returned. On equal ranks
// the first argument is kept.
int MoreSevere(int a, int b) { return Rank(a) >= Rank(b) ? a : b; }

std::string ExitStatusHelp() {
  std::vector<std::string> meanings;
  for (const auto& [code, meaning] : kMeanings)
    meanings.push_back(fmt::format("{} {}", code, meaning));
  // The codes a document can end in, most severe first (a usage error ends the run before any).
  std::vector<int> documentCodes;
  for (auto it = kSeverityOrder.rbegin(); it != kSeverityOrder.rend(); ++it)
    if (*it != kExitOk && *it != kExitUsage) documentCodes.push_back(*it);
  // Taking front() and begin() + 1 needs at least one document code; the table gives 1, 5, 4, 3.
  return fmt::format("Exit status: {}. With several inputs the most severe applies ({}, then {}).",
                     fmt::join(meanings, "; "), documentCodes.front(),
                     fmt::join(documentCodes.begin() + 1, documentCodes.end(), ", "));
}

// Completeness is looked at before the error because a partial or salvaged document also carries
// kDamaged, and testing the error first would hide which of the two it was.
std::string StatusName(const Outcome& outcome) {
  if (outcome.completeness == Completeness::kPartial) return std::string(kPartial);
  if (outcome.completeness == Completeness::kSalvaged) return std::string(kSalvaged);
  return std::string(outcome.error ? host::CategoryName(*outcome.error) : kOk);
}

// Both partial and salvaged come back as kDamaged here, so a reader needs CompletenessForStatus as
// well to restore the difference.
std::optional<host::ErrorCategory> ErrorForStatus(std::string_view status) {
  if (status == kOk) return std::nullopt;
  if (status == kPartial || status == kSalvaged) return host::ErrorCategory::kDamaged;
  for (auto c : {host::ErrorCategory::kNotThisFormat, host::ErrorCategory::kDamaged,
                 host::ErrorCategory::kLimitExceeded, host::ErrorCategory::kIo}) {
    if (host::CategoryName(c) == status) return c;
  }
  return host::ErrorCategory::kIo;
}

Completeness CompletenessForStatus(std::string_view status) {
  if (status == kPartial) return Completeness::kPartial;
  if (status == kSalvaged) return Completeness::kSalvaged;
  return Completeness::kComplete;
}

}  // namespace jw::convert
