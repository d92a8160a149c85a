// The line a front end ends a batch with: how many documents came through, and what became of
// the others.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/service/outcome.h"

namespace jw::convert {

// "3 of 5 documents converted in 1.2 s (1 damaged, 1 not a document)", where `done` is
// "documents converted".
std::string RunSummary(std::span<const Outcome> outcomes, std::string_view done, double seconds);

}  // namespace jw::convert
