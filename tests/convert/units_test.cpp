/*
 * Checks that twips and half-points become decimal strings in points, with no rounding and no
 * trailing zeros.
 */
#include "convert/render/units.h"

#include <gtest/gtest.h>

namespace jw::convert {
namespace {

// Twenty twips make a point: 730 gives 36.5 and -1 gives -0.05.
TEST(Units, TwipsToPointsIsExact) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {0, "0"},    {20, "1"},     {240, "12"},   {15, "0.75"},
      {1, "0.05"}, {730, "36.5"}, {-360, "-18"}, {-1, "-0.05"},
  };
  for (const auto& [twips, expected] : cases) EXPECT_EQ(TwipsToPoints(twips), expected) << twips;
}

TEST(Units, HalfPointsToPoints) {
  EXPECT_EQ(HalfPointsToPoints(24), "12");
  EXPECT_EQ(HalfPointsToPoints(21), "10.5");
}

}  // namespace
}  // namespace jw::convert
