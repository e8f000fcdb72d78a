#include "map/two_point.h"

#include <gtest/gtest.h>

#include "core/map_calibration.h"
#include "core/program_state.h"
#include "map/calibration.h"

namespace {

MapCalibration farApart() {
  MapCalibration c;
  c.lon1 = 0.0, c.lon2 = 1.0, c.px1 = -2000000000, c.px2 = 2000000000;
  c.lat1 = 0.0, c.lat2 = 1.0, c.py1 = 0, c.py2 = 1000;
  return c;
}

}  // namespace

// Control points more than 2^31 pixels apart: the position fix keeps the
// map's int32 span (it wraps), shape layers and the terrain frame the whole one.
TEST(TwoPoint, SpansWrapOnlyForThePositionFix) {
  const MapCalibration c = farApart();
  EXPECT_EQ(wholePixelSpans(c).x, 4000000000.0);
  EXPECT_EQ(wrappedPixelSpans(c).x, double(int32_t(uint32_t(4000000000u))));
  EXPECT_EQ(wholePixelSpans(c).y, wrappedPixelSpans(c).y);

  resetProgramState();
  mapCalibration = c;
  const double expected = mapColumn(c, wrappedPixelSpans(c).x, double(0.5f));
  EXPECT_EQ(projectToMap(0.5f, 0.5f).x, int32_t(expected));
  EXPECT_NE(int32_t(mapColumn(c, wholePixelSpans(c).x, 0.5)), int32_t(expected));
  resetProgramState();
}

TEST(TwoPoint, PixelsBackToDegreesInvertTheMapping) {
  MapCalibration c;  // the start-up calibration: y counts down as latitude rises
  const PixelSpans spans = wholePixelSpans(c);
  const struct { int32_t column, row; } cases[] = {{151, 794}, {1190, 113}, {0, 0}, {600, 400}, {-50, 5000}};
  for (const auto& p : cases) {
    const double longitude = longitudeAt(c, spans.x, p.column);
    const double latitude = latitudeAt(c, spans.y, p.row);
    EXPECT_NEAR(mapColumn(c, spans.x, longitude), p.column, 1e-6) << p.column;
    EXPECT_NEAR(mapRow(c, spans.y, latitude), p.row, 1e-6) << p.row;
  }
  EXPECT_DOUBLE_EQ(longitudeAt(c, spans.x, c.px2), c.lon2);
  EXPECT_DOUBLE_EQ(latitudeAt(c, spans.y, c.py1), c.lat1);
}
