// The two control points tying the map picture to latitude and longitude.
#pragma once

#include "platform/platform.h"

struct MapCalibration {
  // Decimal degrees of the two points, north and east positive.
  double lat1 = 12.980398;
  double lon1 = 80.220582;
  double lat2 = 13.008697;
  double lon2 = 80.264992;
  // Their pixels on the map picture, y counted downwards.
  int32_t px1 = 151;
  int32_t py1 = 794;
  int32_t px2 = 1190;
  int32_t py2 = 113;
};
extern MapCalibration mapCalibration;
// The ndx file last chosen; the chooser starts from it.
extern WCHAR calibrationPath[260];
