// Writing a file so that readers never see it half written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jw::jwmake {

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. Returns an empty
// string on success, else a description of the failure.
std::string writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace jw::jwmake
