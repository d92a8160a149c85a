// Standard input, a pipe or a FIFO, read whole into memory so that the filter can seek in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "convert/service/outcome.h"

namespace jw::jwconvert {

// The bytes of `path` ("-" for standard input), at most `maxBytes` of them (0: no limit). Waits
// for data at most `waitSeconds` (0: no limit), so that a FIFO nobody writes to does not hold
// the run forever. Otherwise the outcome saying why not: over the limit, nothing arrived, or a
// read error.
std::variant<std::vector<std::uint8_t>, convert::Outcome> ReadWhole(
    const std::filesystem::path& path, std::uint64_t maxBytes, double waitSeconds);

// How the report and messages name standard input.
std::string InputName(const std::filesystem::path& path);

}  // namespace jw::jwconvert
