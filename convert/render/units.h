#pragma once

#include <cstdint>
#include <string>

namespace jw::convert {

// Exact decimal point values, without trailing zeros: 15 twips -> "0.75", 240 -> "12".
std::string TwipsToPoints(std::int32_t twips);
std::string HalfPointsToPoints(std::uint16_t halfPoints);

}  // namespace jw::convert
