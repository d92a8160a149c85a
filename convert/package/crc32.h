// The zip's CRC-32 (the reflected IEEE polynomial, as zlib's crc32 and gzip have it), with
// ISA-L's folding code, which is several times faster than a table. Chained as zlib's is:
// Crc32(Crc32(0, a), b) == Crc32(0, a + b).
#pragma once

#include <cstdint>
#include <string_view>

namespace jw::convert {

std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes);

}  // namespace jw::convert
