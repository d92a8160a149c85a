// Sizes as users write them for an output limit: "4096", "50MB", "1GiB", "0x10". A k is 1024
// with or without the i, in any letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jw::convert {

struct ParsedByteSize {
  std::optional<std::uint64_t> bytes;  // none: not a size
  std::string error;                   // why not, for a person
};

ParsedByteSize ParseByteSize(std::string_view text);

// How a size is written, for help text.
std::string ByteSizeSyntax();

}  // namespace jw::convert
