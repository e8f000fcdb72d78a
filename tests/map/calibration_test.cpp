/*
 * Tests how the map calibration turns latitude and longitude into picture pixels, which pixels
 * count as on the map, how a fix moves the view, and how calibration text and files are read. Each
 * test begins from resetProgramState, so mapCalibration holds the initial values that a
 * default-constructed MapCalibration also holds. Projection cases depend on those initial control
 * points, and the parsing cases reset again before each case, so that a refused text can be
 * checked against the initial values.
 */
#include "map/calibration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/autolog_buffer.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "map/map_commands.h"
#include "tests/support/test_files.h"

namespace {

class Calibration : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(); }
};

// Pixel fields must match exactly; degree fields are compared with EXPECT_DOUBLE_EQ, which allows
// a difference of a few units in the last place.
void expectCalibration(const MapCalibration& want) {
  const MapCalibration& c = mapCalibration;
  EXPECT_EQ(c.px1, want.px1);
  EXPECT_EQ(c.py1, want.py1);
  EXPECT_EQ(c.px2, want.px2);
  EXPECT_EQ(c.py2, want.py2);
  EXPECT_DOUBLE_EQ(c.lon1, want.lon1);
  EXPECT_DOUBLE_EQ(c.lat1, want.lat1);
  EXPECT_DOUBLE_EQ(c.lon2, want.lon2);
  EXPECT_DOUBLE_EQ(c.lat2, want.lat2);
}

TEST_F(Calibration, ProjectsWithTheInitialCalibration) {
  struct Case {
    float lat, lon;
    int32_t x, y;
  } cases[] = {
      {12.99f, 80.24f, 605, 562},
      // The control point itself: the float inputs lie a hair below, and truncation drops a pixel.
      {12.980398f, 80.220582f, 150, 793},
      {13.008697f, 80.264992f, 1189, 113},
  };
  for (const Case& c : cases) {
    MapPoint p = projectToMap(c.lat, c.lon);
    EXPECT_EQ(p.x, c.x) << c.lat << " " << c.lon;
    EXPECT_EQ(p.y, c.y) << c.lat << " " << c.lon;
  }
}

TEST_F(Calibration, TruncatesTowardZeroAtTheLeftEdge) {
  const MapCalibration& c = mapCalibration;
  // Inverts the longitude-to-x line of the current calibration, giving the longitude that projects
  // to a fractional pixel x, so the test can aim just left of the picture's left edge.
  auto lonAt = [&](double x) {
    return float(c.lon1 + (x - c.px1) / double(c.px2 - c.px1) * (c.lon2 - c.lon1));
  };
  // x = -0.5 truncates toward zero to 0, which is still on the map; -1.5 truncates to -1, which is
  // off it.
  MapPoint inside = projectToMap(12.99f, lonAt(-0.5));
  EXPECT_EQ(inside.x, 0);
  EXPECT_TRUE(isOnMap(inside.x, inside.y));
  MapPoint outside = projectToMap(12.99f, lonAt(-1.5));
  EXPECT_EQ(outside.x, -1);
  EXPECT_FALSE(isOnMap(outside.x, outside.y));
}

TEST_F(Calibration, OnMapBoundsAreInclusive) {
  // Both bounds include the width and height themselves, so (1500, 1000) is on the map and 1501 or
  // 1001 are off.
  mapCanvas.pictureWidth = 1500;
  mapCanvas.pictureHeight = 1000;
  struct Case {
    int32_t x, y;
    bool on;
  } cases[] = {
      {0, 0, true},   {1500, 1000, true}, {1501, 0, false},      {0, 1001, false},
      {-1, 0, false}, {0, -1, false},     {INT32_MIN, 5, false}, {5, INT32_MAX, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isOnMap(c.x, c.y), c.on) << c.x << "," << c.y;
}

TEST_F(Calibration, AbsurdScaleLandsOffTheMapInsteadOfOverflowing) {
  // 2e9 pixels over 1e-300 degrees gives a scale far beyond int32, so the projection must yield
  // INT32_MAX rather than wrap, and placeFix reports 1 for an off-map fix.
  ASSERT_TRUE(applyCalibrationText("0,0,0,0,2000000000,2000000000,1e-300,1e-300"));
  MapPoint p = projectToMap(45.0f, 90.0f);
  EXPECT_EQ(p.x, INT32_MAX);
  EXPECT_EQ(p.y, INT32_MAX);
  EXPECT_EQ(placeFix(45.0f, 90.0f), 1);
}

TEST_F(Calibration, PlaceFixMovesTheViewOnlyForOnMapFixes) {
  // Seeds the centre with values that the projection does not give, so that a move is visible.
  viewState.centerX = 7;
  viewState.centerY = 9;
  EXPECT_EQ(placeFix(12.99f, 80.24f), 0);
  EXPECT_EQ(viewState.centerX, 605);
  EXPECT_EQ(viewState.centerY, 562);
  // An on-map fix raises skipCounter to 1; the dropped fix below leaves it at 1.
  EXPECT_EQ(autologBuffer.skipCounter, 1);

  // South of the picture's bottom edge (row above 4000): dropped, not logged.
  EXPECT_EQ(placeFix(12.0f, 80.24f), 1);
  EXPECT_EQ(viewState.centerX, 605);
  EXPECT_EQ(viewState.centerY, 562);
  EXPECT_EQ(autologBuffer.skipCounter, 1);
}

TEST_F(Calibration, NdxFieldRules) {
  const MapCalibration initial;
  MapCalibration sample;  // the values of "10,20,80.1,12.9,1000,30,80.3,13.1"
  sample.px1 = 10, sample.py1 = 20, sample.lon1 = 80.1, sample.lat1 = 12.9;
  sample.px2 = 1000, sample.py2 = 30, sample.lon2 = 80.3, sample.lat2 = 13.1;
  // Seven fields set the first seven values and keep the initial lat2, yet the call still returns
  // false.
  MapCalibration sevenOnly = sample;
  sevenOnly.lat2 = initial.lat2;
  MapCalibration letters = sample;
  letters.px1 = 0;
  // This field is longer than 19 characters, so only its first 19 are read, and these end at the
  // "1".
  MapCalibration cut = sample;
  cut.px1 = 1;

  struct Case {
    const char* name;
    std::string text;
    bool ok;
    MapCalibration want;
  } cases[] = {
      {"initial values", "151,794,80.220582,12.980398,1190,113,80.264992,13.008697", true, initial},
      {"plain", "10,20,80.1,12.9,1000,30,80.3,13.1", true, sample},
      {"blanks before numbers", " 10, 20,\t80.1, 12.9,1000, 30,80.3, 13.1", true, sample},
      {"line end after the last field", "10,20,80.1,12.9,1000,30,80.3,13.1\r\n", true, sample},
      {"text after a ninth comma", "10,20,80.1,12.9,1000,30,80.3,13.1,77,junk", true, sample},
      {"runs of commas merge", ",,10,,,20,80.1,12.9,1000,,30,80.3,13.1", true, sample},
      {"letters read as 0", "abc,20,80.1,12.9,1000,30,80.3,13.1", true, letters},
      {"a number stops at a letter", "10x,20,80.1deg,12.9,1000,30,80.3,13.1", true, sample},
      {"a field over 19 characters is cut", "                  10,20,80.1,12.9,1000,30,80.3,13.1", true, cut},
      {"seven fields apply seven", "10,20,80.1,12.9,1000,30,80.3", false, sevenOnly},
      {"empty", "", false, initial},
      {"only commas", ",,,,", false, initial},
      {"equal latitudes", "10,20,80.1,12.9,1000,30,80.3,12.9", false, initial},
      {"equal longitudes", "10,20,80.1,12.9,1000,30,80.1,13.1", false, initial},
      {"seven fields that meet the old second latitude", "10,20,80.1,13.008697,1000,30,80.3", false, initial},
      {"not a number", "10,20,nan,12.9,1000,30,80.3,13.1", false, initial},
      {"infinite", "10,20,80.1,1e999,1000,30,80.3,13.1", false, initial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets before every case, because an accepted text changes the global calibration and the
    // refused cases expect the initial values.
    resetProgramState();
    EXPECT_EQ(applyCalibrationText(c.text.c_str()), c.ok);
    expectCalibration(c.want);
  }
  // "151,,794" yields 151 and 794 as the first two fields.
  resetProgramState();
  // The empty field between the commas is skipped, as in the runs-of-commas case.
  applyCalibrationText("151,,794");
  EXPECT_EQ(mapCalibration.px1, 151);
  EXPECT_EQ(mapCalibration.py1, 794);
}

TEST_F(Calibration, ReadsTheFileAndRefusesAMissingOne) {
  ScratchFolder folder{"calibration"};
  ASSERT_TRUE(folder.write("sample.ndx", "10,20,80.1,12.9,1000,30,80.3,13.1\n"));
  std::u16string wide = folder.path16("sample.ndx");
  EXPECT_TRUE(loadCalibrationFile(wide.c_str()));
  EXPECT_EQ(mapCalibration.px2, 1000);
  EXPECT_DOUBLE_EQ(mapCalibration.lat2, 13.1);

  resetProgramState();
  std::u16string missing = wide + u".gone";
  // A missing file returns false and leaves every calibration field at its initial value.
  EXPECT_FALSE(loadCalibrationFile(missing.c_str()));
  expectCalibration(MapCalibration{});
}

}  // namespace
