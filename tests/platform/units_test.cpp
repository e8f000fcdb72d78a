// The three unit systems: speeds, distances and the scale bar's steps.
#include "platform/units.h"

#include <gtest/gtest.h>

namespace {

TEST(Units, SpeedsAndDistancesInEachSystem) {
  struct Case {
    UnitSystem units;
    const char* name;
    double speed100;  // 100 km/h
    const char* speedUnit;
    double distance10;  // 10 km
    const char* distanceUnit;
  } cases[] = {
      {UnitSystem::Metric, "metric", 100.0, "km/h", 10.0, "km"},
      {UnitSystem::Nautical, "nautical", 53.9957, "kn", 5.39957, "NM"},
      {UnitSystem::Imperial, "imperial", 62.1371, "mph", 6.21371, "mi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(unitSystemName(c.units), c.name);
    EXPECT_NEAR(speedIn(c.units, 100.0), c.speed100, 1e-4);
    EXPECT_STREQ(speedUnit(c.units), c.speedUnit);
    EXPECT_NEAR(distanceIn(c.units, 10.0), c.distance10, 1e-5);
    EXPECT_STREQ(distanceUnit(c.units), c.distanceUnit);
  }
}

// The longest round length within the room: the long unit once one fits,
// the short one below it.
TEST(Units, ScaleBarStepsInEachSystem) {
  struct Case {
    UnitSystem units;
    double metresPerPixel;
    int maxPixels;
    const char* label;
    int pixels;
  } cases[] = {
      {UnitSystem::Metric, 1.0, 160, "100 m", 100},
      {UnitSystem::Metric, 10.0, 160, "1 km", 100},
      {UnitSystem::Metric, 55.657, 160, "5 km", 90},
      {UnitSystem::Metric, 0.003, 160, "0.2 m", 67},
      // 1 NM is 1852 m: 1600 m of room is not one yet.
      {UnitSystem::Nautical, 10.0, 160, "1000 m", 100},
      {UnitSystem::Nautical, 12.0, 160, "1 NM", 154},
      {UnitSystem::Nautical, 100.0, 160, "5 NM", 93},
      {UnitSystem::Nautical, 3000.0, 160, "200 NM", 123},
      // 1 mi is 5280 ft.
      {UnitSystem::Imperial, 1.0, 160, "500 ft", 152},
      {UnitSystem::Imperial, 10.0, 160, "5000 ft", 152},
      {UnitSystem::Imperial, 11.0, 160, "1 mi", 146},
      {UnitSystem::Imperial, 200.0, 160, "10 mi", 80},
      {UnitSystem::Imperial, 0.0, 160, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScaleLength length = scaleLengthFor(c.units, c.metresPerPixel, c.maxPixels);
    EXPECT_EQ(length.label, c.label);
    EXPECT_EQ(length.pixels, c.pixels);
    EXPECT_LE(length.pixels, c.maxPixels);
  }
}

}  // namespace
