#include "convert/service/run_summary.h"

#include <fmt/format.h>

#include <cstddef>
#include <map>

namespace jw::convert {
namespace {

std::string_view WhatWentWrong(host::ErrorCategory category) {
  switch (category) {
    case host::ErrorCategory::kNotThisFormat:
      return "not a document";
    case host::ErrorCategory::kDamaged:
      return "damaged";
    case host::ErrorCategory::kLimitExceeded:
      return "over a limit";
    case host::ErrorCategory::kIo:
      return "I/O error";
  }
  return "I/O error";
}

}  // namespace

std::string RunSummary(std::span<const Outcome> outcomes, std::string_view done, double seconds) {
  std::size_t ok = 0;
  std::map<std::string_view, std::size_t> failed;
  for (const auto& outcome : outcomes) {
    if (outcome.ok())
      ++ok;
    else
      ++failed[WhatWentWrong(*outcome.error)];
  }
  std::string detail;
  for (const auto& [what, n] : failed)
    detail += fmt::format("{}{} {}", detail.empty() ? "" : ", ", n, what);
  return fmt::format("{} of {} {} in {:.1f} s{}", ok, outcomes.size(), done, seconds,
                     detail.empty() ? "" : " (" + detail + ")");
}

}  // namespace jw::convert
