#include "bench/floor_decoder.h"

namespace jw::bench {

#if defined(JW_FLOOR_IN_LIBRARY)
extern "C" __attribute__((visibility("default"))) void JwBenchDecodeAndCallInLibrary(
    const std::uint8_t* p, std::size_t size, CharRoutine out) {
#else
void DecodeAndCall(const std::uint8_t* p, std::size_t size, CharRoutine out) {
#endif
  const std::uint8_t* end = p + size;
  while (p < end) {
    const std::uint8_t b = *p++;
    if (b != 0xEE) {
      out(b, 0, 0);
      continue;
    }
    const std::uint8_t x = *p++;
    if (x == 0) {
      out(0xEE, 0, 0);
      continue;
    }
    std::uint32_t count = 0;
    unsigned shift = 0;
    std::uint8_t cb = x;
    while (cb & 0x80) {
      count |= static_cast<std::uint32_t>(cb & 0x7F) << shift;
      shift += 7;
      cb = *p++;
    }
    count |= static_cast<std::uint32_t>(cb) << shift;
    const std::uint8_t repeated = *p++;
    for (std::uint32_t i = 0; i < count; ++i) out(repeated, 0, 0);
  }
}

}  // namespace jw::bench
