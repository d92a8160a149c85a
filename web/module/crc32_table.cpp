// The browser build has neither ISA-L nor zlib: the zip's CRC-32 from tables, eight bytes a
// step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/package/crc32.h"

namespace jw::convert {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Row k of the result holds, for byte n, the CRC state after n and then k zero bytes, so that
// bytes looked up separately can be combined by XOR.
constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  // Row 0 must be complete first: every later row looks into it.
  for (std::size_t n = 0; n < 256; ++n)
    for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

// Starts from 0, and a result passed back in as `crc` continues the sum, since the inversion at
// the end is undone on entry. Empty input returns `crc` unchanged.
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  crc = ~crc;
  const auto word = [](const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  };
  for (; n >= 8; n -= 8, p += 8) {
    // The running state reaches only the first four bytes. p[0] has seven bytes after it in this
    // step, hence table 7; p[7] has none, hence table 0.
    const std::uint32_t low = crc ^ word(p);
    const std::uint32_t high = word(p + 4);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
  }
  for (; n > 0; --n, ++p) crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace jw::convert
