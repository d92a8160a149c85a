// Hostile documents: files that try to make the reader loop, read outside what it has, or
// expand without end, each with the outcome the reader must reach.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jw::test {

struct HostileCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::int32_t open;                    // VwStreamOpen's result
  std::optional<std::int32_t> section;  // VwStreamSection's result, when the open succeeds
};

std::vector<HostileCase> HostileCases();

}  // namespace jw::test
