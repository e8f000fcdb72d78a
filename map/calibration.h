#pragma once

#include "core/map_calibration.h"
#include "platform/platform.h"

struct MapPoint {
  int32_t x;
  int32_t y;
};
MapPoint projectToMap(float latitude, float longitude);
bool isOnMap(int32_t x, int32_t y);
// The per-fix step: records the fix in the track, moves the view to an
// on-map fix and offers it to the autolog.
int placeFix(float latitude, float longitude);
// How an ndx text read: all eight fields; cut short (the fields before the
// missing one are read); or unusable (no scale on an axis, or a number that
// is none), which keeps the calibration as it was.
enum class CalibrationText { complete, cutShort, unusable };
// The ndx text (ends at its first zero byte) over `c`, field by field.
CalibrationText readCalibrationText(const char* text, MapCalibration& c);
// The same into mapCalibration, which then places fixes: false when it is cut
// short, or (leaving the calibration as it was) unusable.
bool applyCalibrationText(const char* text);
// The position at a point of the canvas (continuous pixel coordinates, as
// the screen maps back to them), through whichever placement the map uses.
// False where the map's system has no position or the result is not one.
bool canvasToLonLat(double x, double y, double& latitude, double& longitude);
