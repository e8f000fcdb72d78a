#pragma once

#include <cstdint>
#include <memory>

#include "map/map_projection.h"
#include "platform/platform.h"
#include "shapes/shape_reader.h"

// The calibration's two-point mapping, taken once per load; the per-point
// arithmetic is the same as computing it from the calibration every time.
struct ShapeProjection {
  double lon1 = 0, lonSpan = 1, xSpan = 0, px1 = 0;
  double lat1 = 0, latSpan = 1, ySpan = 0, py1 = 0;
};
extern ShapeProjection shapeProjection;
// Taken with it: set when the map is placed by its own coordinate system.
extern std::shared_ptr<const GeoreferencedMap> shapeGeoreference;

void takeShapeProjection();

// Truncates toward zero; values beyond the reach of any canvas (and NaN) are
// held at +-2^30 so the drawing never overflows.
inline LONG shapePixel(double v) {
  constexpr double limit = 1073741824.0;
  if (v >= limit) return LONG(limit);
  if (!(v > -limit)) return -LONG(limit);
  return LONG(v);
}

POINT projectGeoreferencedShapePoint(const GeoreferencedMap& map, double lon, double lat);

inline POINT projectShapePoint(double x, double y) {
  const ShapeProjection& p = shapeProjection;
  if (shapeGeoreference) return projectGeoreferencedShapePoint(*shapeGeoreference, x, y);
  return {shapePixel((x - p.lon1) / p.lonSpan * p.xSpan + p.px1),
          shapePixel((y - p.lat1) / p.latSpan * p.ySpan + p.py1)};
}

// Size of a shape canvas from canvasScale and canvasAspect.
int shapeCanvasWidth();
int shapeCanvasHeight();

bool drawShapeLayer(HWND owner, ShapefileSet& set);
// Makes the blank canvas, its backup and the calibration for the layer's box;
// false (after its message) when they cannot be made.
bool createShapeCanvas(HWND owner, const ShapefileSet& set);
void drawShapeRecord(const ShapeRecord& record);
