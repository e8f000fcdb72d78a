#pragma once

#include <cstdint>

#include "core/map_calibration.h"
#include "map/two_point.h"
#include "platform/platform.h"
#include "shapes/shape_reader.h"

// The calibration's two-point mapping, taken once per load.
struct ShapeProjection {
  MapCalibration calibration;
  PixelSpans spans;
};
extern ShapeProjection shapeProjection;

void takeShapeProjection();

// Truncates toward zero; values beyond the reach of any canvas (and NaN) are
// held at +-2^30 so the drawing never overflows.
inline LONG shapePixel(double v) {
  constexpr double limit = 1073741824.0;
  if (v >= limit) return LONG(limit);
  if (!(v > -limit)) return -LONG(limit);
  return LONG(v);
}

inline POINT projectShapePoint(double x, double y) {
  const ShapeProjection& p = shapeProjection;
  return {shapePixel(mapColumn(p.calibration, p.spans.x, x)),
          shapePixel(mapRow(p.calibration, p.spans.y, y))};
}

// Size of a shape canvas from canvasScale and canvasAspect.
int shapeCanvasWidth();
int shapeCanvasHeight();

// True (after the warning) when the table's record count differs from the index.
bool testDbfRecordCount(HWND owner, const ShapefileSet& set);
bool drawShapeLayer(HWND owner, ShapefileSet& set);
// Makes the blank canvas, its backup and the calibration for the layer's box;
// false (after its message) when they cannot be made.
bool createShapeCanvas(HWND owner, const ShapefileSet& set);
void drawShapeRecord(const ShapeRecord& record);
