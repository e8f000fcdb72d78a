/*
 * Checks the terrain colour helpers. elevationColour is tested at the ends of its bands and at
 * every height from 0 to 32767, grayColour for clamping above 255, and shadeOf for dividing a
 * facing by the height scale. Every colour must keep the top byte of its COLORREF zero.
 */
#include "terrain/colour_ramps.h"

#include <gtest/gtest.h>

namespace {

struct Rgb {
  int r, g, b;
};

TEST(ElevationColour, BandsAndTheirEnds) {
  struct Case {
    int16_t h;
    Rgb colour;
  };
  const Case cases[] = {
      {0, {0, 0, 100}},
      {1, {0, 50, 0}},
      {2, {0, 50, 0}},
      {100, {30, 70, 0}},
      {500, {150, 150, 0}},
      {501, {150, 150, 0}},
      {1000, {130, 120, 0}},
      {3000, {50, 0, 0}},
      {3001, {100, 50, 50}},
      {4000, {125, 100, 100}},
      {4001, {150, 150, 150}},
      {8239, {255, 255, 255}},
      // Above the ramp's top the gray stays white instead of running over.
      {8240, {255, 255, 255}},
      {8279, {255, 255, 255}},
      {32767, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    COLORREF got = elevationColour(c.h);
    EXPECT_EQ(got, RGB(c.colour.r, c.colour.g, c.colour.b)) << "height " << c.h;
    EXPECT_EQ(got >> 24, 0u) << "height " << c.h;
  }
}

TEST(ElevationColour, EveryHeightIsAValidColour) {
  // ASSERT stops at the first bad height, so one fault reports a single failure instead of
  // thousands.
  for (int h = 0; h <= 32767; ++h) ASSERT_EQ(elevationColour(int16_t(h)) >> 24, 0u) << h;
}

TEST(GrayColour, LevelsAndWhiteAbove255) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {125, 125}, {255, 255}, {256, 255}, {1000, 255}};
  for (auto [v, g] : cases) EXPECT_EQ(grayColour(v), RGB(g, g, g)) << v;
}

TEST(Shade, TruncatesTowardZeroAfterDividingByTheHeightScale) {
  struct Case {
    float facing;
    int heightScale;
    int shade;
  };
  // The shades follow 125 × facing / scale, truncated: 1.0 with scale 4 gives 31.25, shown as 31,
  // and a facing of 0.001 gives 0.125, shown as 0.
  const Case cases[] = {
      {1.0f, 1, 125}, {1.0f, 2, 62},  {1.0f, 4, 31},
      {0.5f, 1, 62},  {0.001f, 1, 0}, {3.0f, 1, 375},  // beyond white; grayColour holds it at 255
  };
  for (const Case& c : cases) EXPECT_EQ(shadeOf(c.facing, c.heightScale), c.shade) << c.facing;
}

}  // namespace
