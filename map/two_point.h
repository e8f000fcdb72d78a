// The two-point mapping between degrees and picture pixels: each axis is
// linear through the calibration's two control points. The map, the shape
// layers and the terrain frame all go through it, each keeping its own input
// precision and its own final rounding; the double arithmetic between is this.
#pragma once

#include <cstdint>

#include "core/map_calibration.h"

// Pixels between the two control points on one axis. A position fix takes
// the difference in int32 arithmetic, wrapping for control points more than
// 2^31 pixels apart as the map's own arithmetic always has; shape layers and
// the terrain frame take the true difference.
struct PixelSpans {
  double x = 0, y = 0;
};
inline PixelSpans wrappedPixelSpans(const MapCalibration& c) {
  return {double(int32_t(uint32_t(c.px2) - uint32_t(c.px1))),
          double(int32_t(uint32_t(c.py2) - uint32_t(c.py1)))};
}
inline PixelSpans wholePixelSpans(const MapCalibration& c) {
  return {double(int64_t(c.px2) - c.px1), double(int64_t(c.py2) - c.py1)};
}

// Degrees to picture pixels, before any rounding: longitude to column, latitude to row.
inline double mapColumn(const MapCalibration& c, double spanX, double longitude) {
  return (longitude - c.lon1) / (c.lon2 - c.lon1) * spanX + double(c.px1);
}
inline double mapRow(const MapCalibration& c, double spanY, double latitude) {
  return (latitude - c.lat1) / (c.lat2 - c.lat1) * spanY + double(c.py1);
}

// Picture pixels back to degrees.
inline double longitudeAt(const MapCalibration& c, double spanX, int32_t column) {
  return double(int64_t(column) - c.px1) * (c.lon2 - c.lon1) / spanX + c.lon1;
}
inline double latitudeAt(const MapCalibration& c, double spanY, int32_t row) {
  return double(int64_t(row) - c.py1) * (c.lat2 - c.lat1) / spanY + c.lat1;
}
