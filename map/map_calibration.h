/*
 * Two positions and the picture pixels they fall on; fixes are placed through them when the map
 * has no georeference.
 */
#pragma once

#include "platform/platform.h"

struct MapCalibration {
  double lat1 = 12.980398;
  double lon1 = 80.220582;
  double lat2 = 13.008697;
  double lon2 = 80.264992;
  int32_t px1 = 151;
  int32_t py1 = 794;
  int32_t px2 = 1190;
  int32_t py2 = 113;
};
extern MapCalibration mapCalibration;
extern WCHAR calibrationPath[260];
