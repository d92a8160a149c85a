#include "convert/render/units.h"

#include <fmt/format.h>

#include <cstdlib>

namespace jw::convert {
namespace {

// value / 10^decimals, written exactly.
std::string Decimal(std::int64_t value, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const std::int64_t magnitude = std::llabs(value);
  std::string text = fmt::format("{}{}", value < 0 ? "-" : "", magnitude / scale);
  std::int64_t fraction = magnitude % scale;
  if (fraction == 0) return text;
  int digits = decimals;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  return fmt::format("{}.{:0{}}", text, fraction, digits);
}

}  // namespace

// One point is 20 twips, so twips * 5 are hundredths of a point.
std::string TwipsToPoints(std::int32_t twips) { return Decimal(std::int64_t{twips} * 5, 2); }

std::string HalfPointsToPoints(std::uint16_t halfPoints) {
  return Decimal(std::int64_t{halfPoints} * 5, 1);
}

}  // namespace jw::convert
