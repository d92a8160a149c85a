/*
 * Extends the CRC-32 `crc` over `bytes` with ISA-L, which reads unsigned bytes.
 */
#include "convert/package/crc32.h"

#include <isa-l/crc.h>

namespace jw::convert {

std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace jw::convert
