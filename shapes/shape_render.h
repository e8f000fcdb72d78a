#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <memory>

#include "core/map_calibration.h"
#include "map/map_projection.h"
#include "map/two_point.h"
#include "platform/platform.h"
#include "shapes/shape_reader.h"

// The calibration's two-point mapping (mapColumn, mapRow), its terms taken
// once per load with X and Y side by side: the same operations in the same
// order, so the same pixels, two coordinates at a time.
struct ShapeProjection {
  MapCalibration calibration;
  PixelSpans spans;
  double origin[2] = {};  // lon1, lat1
  double extent[2] = {};  // lon2 - lon1, lat2 - lat1
  double span[2] = {};
  double pixel[2] = {};  // px1, py1
};
extern ShapeProjection shapeProjection;
// Taken with it: set when the map is placed by its own coordinate system.
extern std::shared_ptr<const GeoreferencedMap> shapeGeoreference;

void takeShapeProjection();

POINT projectGeoreferencedShapePoint(const GeoreferencedMap& map, double lon, double lat);

// Truncates toward zero; values beyond the reach of any canvas (and NaN) are
// held at +-2^30 so the drawing never overflows.
inline POINT projectShapePoint(double x, double y) {
  if (shapeGeoreference) return projectGeoreferencedShapePoint(*shapeGeoreference, x, y);
  const ShapeProjection& p = shapeProjection;
  constexpr double limit = 1073741824.0;
  __m128d v = _mm_set_pd(y, x);
  v = _mm_sub_pd(v, _mm_loadu_pd(p.origin));
  v = _mm_div_pd(v, _mm_loadu_pd(p.extent));
  v = _mm_mul_pd(v, _mm_loadu_pd(p.span));
  v = _mm_add_pd(v, _mm_loadu_pd(p.pixel));
  v = _mm_max_pd(v, _mm_set1_pd(-limit));  // a NaN gives the second operand
  v = _mm_min_pd(v, _mm_set1_pd(limit));
  __m128i pixels = _mm_cvttpd_epi32(v);
  return {_mm_cvtsi128_si32(pixels), _mm_cvtsi128_si32(_mm_shuffle_epi32(pixels, 1))};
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
