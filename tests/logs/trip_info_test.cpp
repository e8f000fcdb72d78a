#include "logs/trip_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/driving_view.h"
#include "core/program_state.h"
#include "logs/log_commands.h"
#include "tests/support/test_backend.h"

namespace {

struct LatLon {
  float latitude, longitude;
};

std::string tripText(const std::vector<LatLon>& points) {
  resetProgramState();
  for (const LatLon& p : points) {
    autologBuffer.latitudes[autologBuffer.count] = p.latitude;
    autologBuffer.longitudes[autologBuffer.count] = p.longitude;
    ++autologBuffer.count;
  }
  WCHAR text[512];
  formatTripInfo(measureTrip(), text, 512);
  std::string narrow;
  for (int i = 0; text[i] != 0; ++i) narrow += char(text[i]);
  return narrow;
}

// One degree is 111.125 km north-south and cos(mean latitude) of that east-west;
// the bearing is that of the start as seen from the latest point.
TEST(TripInfo, MeasuresDistancesAndBearingOfTheStart) {
  struct Case {
    const char* name;
    std::vector<LatLon> points;
    const char* figures;
  } cases[] = {
      {"no point", {}, "0.000km, 0.000km, 0.000"},
      {"one point", {{13.0f, 80.0f}}, "0.000km, 0.000km, 0.000"},
      {"same point twice", {{13.0f, 80.0f}, {13.0f, 80.0f}}, "0.000km, 0.000km, 0.000"},
      // 0.01 + 0.01 cos 13.01 degrees travelled; 0.01 sqrt(1 + cos^2 13.005) back, south-west.
      {"three points", {{13.0f, 80.0f}, {13.01f, 80.0f}, {13.01f, 80.01f}}, "2.194km, 1.552km, 224.261"},
      {"start due north", {{13.01f, 80.0f}, {13.0f, 80.0f}}, "1.111km, 1.111km, 0.000"},
      {"start due south", {{13.0f, 80.0f}, {13.01f, 80.0f}}, "1.111km, 1.111km, 180.000"},
      // 0.01 cos 13 degrees = 0.0097437 degrees.
      {"start due east", {{13.0f, 80.01f}, {13.0f, 80.0f}}, "1.083km, 1.083km, 90.000"},
      {"start due west", {{13.0f, 80.0f}, {13.0f, 80.01f}}, "1.083km, 1.083km, 270.000"},
      // cos 60 degrees = 0.5: 0.02 degrees of longitude are 0.01 of latitude.
      {"far north, due west", {{60.0f, 10.0f}, {60.0f, 10.02f}}, "1.111km, 1.111km, 270.000"},
      // Pairs touching the empty point are skipped; D and B from the ends.
      {"empty point between", {{13.0f, 80.0f}, {0.0f, 0.0f}, {13.02f, 80.0f}}, "0.000km, 2.223km, 180.000"},
      {"empty start", {{0.0f, 0.0f}, {13.0f, 80.0f}, {13.01f, 80.0f}}, "1.111km, 0.000km, 0.000"},
      {"empty within a millionth", {{13.0f, 80.0f}, {0.0000009f, -0.0000009f}}, "0.000km, 0.000km, 0.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tripText(c.points), std::string("Travelled dist., Dist., Bearing= ") + c.figures + "deg. ")
        << c.name;
  }
}

TEST(TripInfo, UsesOnlyThePointsInTheLog) {
  // After a restart the entries beyond count - 1 are old data.
  tripText({{13.0f, 80.0f}, {13.01f, 80.0f}, {50.0f, 50.0f}});
  autologBuffer.count = 2;
  TripFigures figures = measureTrip();
  EXPECT_NEAR(figures.travelled, 1.111, 0.001);
  EXPECT_NEAR(figures.toStart, 1.111, 0.001);
  EXPECT_NEAR(figures.bearing, 180.0, 0.001);
}

TEST(TripInfo, ShowsTheFiguresInABox) {
  TestBackend& backend = testBackend();
  tripText({{13.0f, 80.0f}, {13.01f, 80.0f}});
  showTripInfo(testWindow());
  EXPECT_EQ(backend.boxes,
            std::vector<std::u16string>{
                u"Distance to Start:: Travelled dist., Dist., Bearing= 1.111km, 1.111km, 180.000deg. "});
}

// The kilometres text stays as it is; nautical and imperial add their own
// figures for the two distances after it.
TEST(TripInfo, OtherUnitsFollowTheKilometres) {
  struct Case {
    UnitSystem units;
    const char* added;
  } cases[] = {
      {UnitSystem::Metric, ""},
      {UnitSystem::Nautical, "(1.185NM, 0.838NM)"},
      {UnitSystem::Imperial, "(1.363mi, 0.964mi)"},
  };
  const TripFigures figures{2.194, 1.552, 224.261};
  for (const Case& c : cases) {
    SCOPED_TRACE(unitSystemName(c.units));
    WCHAR text[512];
    formatTripInfo(figures, text, 512, c.units);
    std::string narrow;
    for (int i = 0; text[i] != 0; ++i) narrow += char(text[i]);
    EXPECT_EQ(narrow,
              std::string("Travelled dist., Dist., Bearing= 2.194km, 1.552km, 224.261deg. ") + c.added);
  }
  // The box shows the figures in the units chosen.
  TestBackend& backend = testBackend();
  tripText({{13.0f, 80.0f}, {13.01f, 80.0f}});
  drivingView.units = UnitSystem::Nautical;
  showTripInfo(testWindow());
  EXPECT_EQ(backend.boxes,
            std::vector<std::u16string>{u"Distance to Start:: Travelled dist., Dist., Bearing= "
                                        u"1.111km, 1.111km, 180.000deg. (0.600NM, 0.600NM)"});
}

}  // namespace
