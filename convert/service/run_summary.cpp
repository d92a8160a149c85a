/*
 * Counts the outcomes of a batch and words them as one sentence, grouping the failures by kind.
 * The kinds are counted first and worded afterwards, since singular or plural depends on the final
 * count.
 */
#include "convert/service/run_summary.h"

#include <fmt/format.h>

#include <cstddef>
#include <map>

namespace jw::convert {
namespace {

// Only two of the kinds change with the number; the I/O case leaves the switch to share the final
// return.
std::string_view WhatWentWrong(host::ErrorCategory category, bool several) {
  switch (category) {
    case host::ErrorCategory::kNotThisFormat:
      return several ? "not documents" : "not a document";
    case host::ErrorCategory::kDamaged:
      return "damaged";
    case host::ErrorCategory::kLimitExceeded:
      return "over a limit";
    case host::ErrorCategory::kIo:
      break;
  }
  return several ? "I/O errors" : "I/O error";
}

}  // namespace

std::string RunSummary(std::span<const Outcome> outcomes, std::string_view done, double seconds) {
  std::size_t ok = 0;
  // Keyed by the singular words, whose order the summary has always listed them in.
  std::map<std::string_view, std::pair<host::ErrorCategory, std::size_t>> failed;
  for (const auto& outcome : outcomes) {
    if (outcome.ok()) {
      ++ok;
      continue;
    }
    // The first failure of a kind creates its entry with a count of zero. The category is stored
    // beside the count because the plural cannot be had from the singular key.
    auto& [category, n] = failed[WhatWentWrong(*outcome.error, false)];
    category = *outcome.error;
    ++n;
  }
  std::string detail;
  for (const auto& [singular, counted] : failed) {
    const auto& [category, n] = counted;
    // Counts of 1 and 2 give "1 damaged, 2 not documents"; the comma is left out before the first
    // entry.
    detail += fmt::format("{}{} {}", detail.empty() ? "" : ", ", n, WhatWentWrong(category, n > 1));
  }
  return fmt::format("{} of {} {} in {:.1f} s{}", ok, outcomes.size(), done, seconds,
                     detail.empty() ? "" : " (" + detail + ")");
}

}  // namespace jw::convert
