// Drawing a shapefile set onto the map canvas, making a blank canvas for it
// when no picture is loaded.
#include "shapes/shape_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shape_settings.h"
#include "shapes/shape_style.h"

ShapeProjection shapeProjection;
std::shared_ptr<const GeoreferencedMap> shapeGeoreference;

namespace {

void resetShapeProjection() {
  shapeProjection = ShapeProjection{};
  shapeGeoreference.reset();
}

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetShapeProjection);

}  // namespace

namespace {

// Index mismatches shown one box each; the rest are counted in one box.
constexpr int shownWalkWarnings = 3;

// An extent of zero (a single point, or a line due east or due north) is
// widened about its middle to the other extent, giving a square canvas, or
// to 0.01 degrees when both are zero.
void widenEmptyExtent(double& low, double& high, double other) {
  if (high != low) return;
  double half = other != 0.0 ? std::fabs(other) / 2.0 : 0.005;
  low -= half;
  high += half;
}

int32_t contentInt32(const ShapeRecord& r, int64_t offset) {
  int32_t v;
  std::memcpy(&v, r.content + offset, 4);
  return v;
}

// False for a vertex with a NaN or infinite coordinate, which is not drawn.
bool contentPoint(const BYTE* points, int64_t index, POINT& at) {
  double xy[2];
  std::memcpy(xy, points + 16 * index, 16);
  if (!std::isfinite(xy[0]) || !std::isfinite(xy[1])) return false;
  at = projectShapePoint(xy[0], xy[1]);
  return true;
}

void drawSegment(POINT from, POINT to) {
  POINT line[2] = {from, to};
  Polyline(mapCanvas.pictureDc, line, 2);
}

bool makeCanvas(int width, int height, HBITMAP& bitmap, HDC& dc) {
  bitmap = CreateBitmap(width, height, 1, 8, nullptr);
  if (bitmap == nullptr) return false;
  dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    bitmap = nullptr;
    return false;
  }
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
  return true;
}

// Consecutive segments of a part go to the canvas as one polyline, which
// draws exactly the segments one two-point call each would; a fixed chunk, so
// a long part needs no memory of its own.
class SegmentRun {
 public:
  void add(POINT p) {
    if (count == chunk) {
      Polyline(mapCanvas.pictureDc, points, count);
      points[0] = points[count - 1];
      count = 1;
    }
    points[count++] = p;
  }
  void end() {
    if (count >= 2) Polyline(mapCanvas.pictureDc, points, count);
    count = 0;
  }

 private:
  static constexpr int chunk = 1024;
  POINT points[chunk];
  int count = 0;
};

// PolyLine and Polygon: each part point to point, a Polygon part closed back
// to its first point. Only parts and points the record holds are drawn, and a
// segment touching a vertex that is not finite is left out.
bool drawParts(const ShapeRecord& r, bool closed, POINT& anchor) {
  RecordPoints p = recordPoints(r);
  if (p.numParts <= 0 || p.count <= 0) return false;
  const BYTE* points = r.content + p.offset;
  bool drawn = false;
  SegmentRun run;
  for (int32_t k = 0; k < p.numParts; ++k) {
    int64_t s = contentInt32(r, 44 + 4 * int64_t(k));
    int64_t e = k + 1 < p.numParts ? contentInt32(r, 44 + 4 * (int64_t(k) + 1)) : p.numPoints;
    s = std::max<int64_t>(s, 0);
    e = std::min(e, p.count);
    if (e <= s) continue;
    POINT first{}, cur{};
    bool firstFinite = contentPoint(points, s, first);
    bool curFinite = false;
    for (int64_t j = s; j < e; ++j) {
      curFinite = j == s ? (cur = first, firstFinite) : contentPoint(points, j, cur);
      if (!curFinite) {
        run.end();
        continue;
      }
      run.add(cur);
      anchor = cur;
      drawn = true;
    }
    run.end();
    if (closed && firstFinite && curFinite) drawSegment(first, cur);
  }
  return drawn;
}

}  // namespace

void takeShapeProjection() {
  const MapCalibration& c = mapCalibration;
  PixelSpans spans = wholePixelSpans(c);
  shapeProjection = {c,
                     spans,
                     {c.lon1, c.lat1},
                     {c.lon2 - c.lon1, c.lat2 - c.lat1},
                     {spans.x, spans.y},
                     {double(c.px1), double(c.py1)}};
  shapeGeoreference = mapProjection.georeferenced;
}

namespace {

// Truncates toward zero; beyond any canvas's reach (and NaN) held at +-2^30.
LONG shapePixel(double v) {
  constexpr double limit = 1073741824.0;
  if (v >= limit) return LONG(limit);
  if (!(v > -limit)) return -LONG(limit);
  return LONG(v);
}

}  // namespace

POINT projectGeoreferencedShapePoint(const GeoreferencedMap& map, double lon, double lat) {
  double column, row;
  if (!lonLatToPicture(map, lon, lat, column, row)) return {shapePixel(NAN), shapePixel(NAN)};
  return {shapePixel(std::floor(column)), shapePixel(std::floor(row))};
}

int shapeCanvasWidth() { return int(shapeSettings.canvasScale * 1024.0f); }

int shapeCanvasHeight() {
  float width = shapeSettings.canvasScale * 1024.0f;
  double height = double(width) * canvasAspect;
  if (!(height >= 0.0 && height < 2147483648.0)) return 0;
  return int(height);
}

// A box whose sides are finite and not inverted (a side may be zero).
bool usableBox(double xMin, double yMin, double xMax, double yMax) {
  return std::isfinite(xMax - xMin) && std::isfinite(yMax - yMin) && xMax >= xMin && yMax >= yMin;
}

bool createShapeCanvas(HWND owner, const ShapefileSet& set) {
  double xMin = set.xMin, yMin = set.yMin, xMax = set.xMax, yMax = set.yMax;
  if (!usableBox(xMin, yMin, xMax, yMax)) {
    MessageBoxW(owner, u"The layer's bounding box is not usable (not a number, infinite, or upside down).",
                u"Shapefile", MB_OK);
    return false;
  }
  MessageBoxW(owner, u"No image file loaded. Creating new empty 2048x2048 image", u"Shapefile", MB_OK);
  double width = xMax - xMin, height = yMax - yMin;
  widenEmptyExtent(xMin, xMax, height);
  widenEmptyExtent(yMin, yMax, width);
  // A nearly flat layer (a road due east) still gets one row: the height is
  // widened about its middle to one pixel's worth of the width.
  int w = shapeCanvasWidth();
  double onePixel = (xMax - xMin) / double(w) * (1.0 + 1e-9);
  if (yMax - yMin < onePixel) {
    double middle = yMin / 2.0 + yMax / 2.0;
    yMin = middle - onePixel / 2.0;
    yMax = middle + onePixel / 2.0;
  }
  canvasAspect = (yMax - yMin) / (xMax - xMin);
  int h = shapeCanvasHeight();
  MapCanvas& m = mapCanvas;
  // The size is limited only by what the machine can hold.
  bool made = std::isfinite(canvasAspect) && w > 0 && h > 0 && makeCanvas(w, h, m.pictureBitmap, m.pictureDc);
  if (made && !makeCanvas(w, h, m.backupBitmap, m.backupDc)) {
    freeCanvasBitmap(m.pictureDc, m.pictureBitmap);
    made = false;
  }
  if (!made) {
    MessageBoxW(owner, u"Can't create bmp file. Not enough memory? ", u"Shapefile", MB_OK);
    return false;
  }
  mapCalibration.lat1 = yMin;
  mapCalibration.lon1 = xMin;
  mapCalibration.px1 = 0;
  mapCalibration.py1 = h;
  mapCalibration.lat2 = yMax;
  mapCalibration.lon2 = xMax;
  mapCalibration.px2 = w;
  mapCalibration.py2 = 0;
  m.mapLoaded = 1;
  m.canvasFromShapes = 1;
  // The window behind the dialog showed no map until now, whether or not the
  // platform marked it when the message box closed.
  InvalidateRect(GetParent(owner), nullptr, FALSE);
  UpdateWindow(owner);
  return true;
}

void drawShapeRecord(const ShapeRecord& r) {
  POINT anchor{};
  bool anchored = false;
  switch (planarShapeType(r.shapeType)) {
    case 1:
    case 8: {
      RecordPoints p = recordPoints(r);
      POINT at;
      for (int64_t j = 0; j < p.count; ++j) {
        if (!contentPoint(r.content + p.offset, j, at)) continue;
        drawPointMarker(at.x, at.y);
        anchor = at;
        anchored = true;
      }
      break;
    }
    case 3: anchored = drawParts(r, false, anchor); break;
    case 5: anchored = drawParts(r, true, anchor); break;
    default: break;
  }
  if (anchored) drawFeatureLabel(anchor.x, anchor.y);
}

bool testDbfRecordCount(HWND owner, const ShapefileSet& set) {
  if (dbfCountMatches(set)) return false;
  MessageBoxW(owner, u"Warning! DBF record size does not match! Files may be corrupt!", u"Shapefile Warning",
              MB_OK);
  return true;
}

bool drawShapeLayer(HWND owner, ShapefileSet& set) {
  if (set.recordCount > 0 && !hasDrawableRecord(set)) {
    MessageBoxW(owner,
                u"Nothing in this layer can be drawn: its shapes are empty, MultiPatch or of unknown types.",
                u"Shapefile", MB_OK);
    return false;
  }
  if (mapCanvas.mapLoaded == 0 && !createShapeCanvas(owner, set)) return false;
  testDbfRecordCount(owner, set);
  mapCanvas.screenDc = GetDC(owner);
  beginFeatureStyles(set);
  takeShapeProjection();

  int64_t position = 100;
  int64_t wrong = 0;
  for (int32_t i = 0; i < set.recordCount; ++i) {
    int64_t indexed;
    if (indexedRecordPosition(set, i, indexed) && indexed != position && ++wrong <= shownWalkWarnings) {
      MessageBoxW(owner, u"Warning! shp or shx file is wrong!", u"Shapefile Warning", MB_OK);
    }
    ShapeRecord record;
    if (!shapeRecordAt(set, position, record)) break;
    applyFeatureStyle(set, i);
    drawShapeRecord(record);
    position = record.next;
  }
  if (wrong > shownWalkWarnings) {
    std::string count = std::to_string(wrong - shownWalkWarnings);
    std::u16string text = u"Warning! shp or shx file is wrong for " +
                          std::u16string(count.begin(), count.end()) + u" more records!";
    MessageBoxW(owner, text.c_str(), u"Shapefile Warning", MB_OK);
  }
  endFeatureStyles();

  if (mapCanvas.canvasFromTerrain == 0 && mapCanvas.canvasFromShapes == 1) {
    BitBlt(mapCanvas.backupDc, 0, 0, shapeCanvasWidth(), shapeCanvasHeight(), mapCanvas.pictureDc, 0, 0,
           SRCCOPY);
  }
  ReleaseDC(owner, mapCanvas.screenDc);
  mapCanvas.screenDc = nullptr;
  return true;
}
