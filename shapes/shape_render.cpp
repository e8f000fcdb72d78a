// Drawing a shapefile set onto the map canvas, making a blank canvas for it
// when no picture is loaded.
#include "shapes/shape_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/map_calibration.h"
#include "map/map_canvas.h"
#include "shapes/shape_settings.h"
#include "shapes/shape_style.h"

double canvasAspect = 1.0;
ShapeProjection shapeProjection;
std::shared_ptr<const GeoreferencedMap> shapeGeoreference;

namespace {

// Two canvases of this many pixels at most (128 MiB each): a taller layer
// gets the out-of-memory message rather than a canvas the machine cannot hold.
constexpr double maxCanvasPixels = 2048.0 * 16384.0;
constexpr int maxParts = 100;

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

POINT contentPoint(const BYTE* points, int64_t index) {
  double xy[2];
  std::memcpy(xy, points + 16 * index, 16);
  return projectShapePoint(xy[0], xy[1]);
}

void segment(POINT from, POINT to) {
  POINT line[2] = {from, to};
  Polyline(mapCanvas.pictureDc, line, 2);
}

void deleteCanvas(HBITMAP& bitmap, HDC& dc) {
  if (dc != nullptr) DeleteDC(dc);
  if (bitmap != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  dc = nullptr;
  bitmap = nullptr;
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

// PolyLine and Polygon: each part point to point, a Polygon part closed back
// to its first point. Only parts and points the record holds are drawn.
bool drawParts(const ShapeRecord& r, bool closed, POINT& anchor) {
  if (r.contentBytes < 44) return false;
  int32_t numParts = contentInt32(r, 36);
  int32_t numPoints = contentInt32(r, 40);
  if (numParts <= 0 || numPoints <= 0) return false;
  int64_t pointsAt = 44 + 4 * int64_t(numParts);
  if (pointsAt > r.contentBytes) return false;
  int64_t held = std::min<int64_t>(numPoints, (r.contentBytes - pointsAt) / 16);
  const BYTE* points = r.content + pointsAt;
  int parts = std::min(numParts, maxParts);
  bool drawn = false;
  for (int k = 0; k < parts; ++k) {
    int64_t s = contentInt32(r, 44 + 4 * k);
    int64_t e = k + 1 < numParts ? contentInt32(r, 44 + 4 * (k + 1)) : numPoints;
    s = std::max<int64_t>(s, 0);
    e = std::min(e, held);
    if (e <= s) continue;
    POINT first = contentPoint(points, s);
    POINT prev = first;
    POINT cur = first;
    for (int64_t j = s; j < e; ++j) {
      cur = j == s ? first : contentPoint(points, j);
      segment(prev, cur);
      prev = cur;
    }
    if (closed) segment(first, cur);
    anchor = cur;
    drawn = true;
  }
  return drawn;
}

}  // namespace

void takeShapeProjection() {
  const MapCalibration& c = mapCalibration;
  shapeProjection = {c.lon1, c.lon2 - c.lon1, double(int64_t(c.px2) - c.px1), double(c.px1),
                     c.lat1, c.lat2 - c.lat1, double(int64_t(c.py2) - c.py1), double(c.py1)};
  shapeGeoreference = mapProjection.georeferenced;
}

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

bool createShapeCanvas(HWND owner, const ShapefileSet& set) {
  MessageBoxW(owner, u"No image file loaded. Creating new empty 2048x2048 image", u"Shapefile", MB_OK);
  double xMin = set.xMin, yMin = set.yMin, xMax = set.xMax, yMax = set.yMax;
  bool finite = std::isfinite(xMin) && std::isfinite(yMin) && std::isfinite(xMax) && std::isfinite(yMax);
  if (finite) {
    double width = xMax - xMin, height = yMax - yMin;
    widenEmptyExtent(xMin, xMax, height);
    widenEmptyExtent(yMin, yMax, width);
  }
  canvasAspect = (yMax - yMin) / (xMax - xMin);
  int w = shapeCanvasWidth();
  int h = shapeCanvasHeight();
  MapCanvas& m = mapCanvas;
  bool made = finite && std::isfinite(canvasAspect) && w > 0 && h > 0 && double(w) * h <= maxCanvasPixels &&
              makeCanvas(w, h, m.pictureBitmap, m.pictureDc);
  if (made && !makeCanvas(w, h, m.backupBitmap, m.backupDc)) {
    deleteCanvas(m.pictureBitmap, m.pictureDc);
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
  switch (r.shapeType) {
    case 1:
      if (r.contentBytes < 20) break;
      anchor = contentPoint(r.content + 4, 0);
      drawPointMarker(anchor.x, anchor.y);
      anchored = true;
      break;
    case 8: {
      if (r.contentBytes < 40) break;
      int64_t count = std::min<int64_t>(contentInt32(r, 36), (r.contentBytes - 40) / 16);
      for (int64_t j = 0; j < count; ++j) {
        anchor = contentPoint(r.content + 40, j);
        drawPointMarker(anchor.x, anchor.y);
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

bool drawShapeLayer(HWND owner, ShapefileSet& set) {
  if (mapCanvas.mapLoaded == 0 && !createShapeCanvas(owner, set)) return false;
  testDbfRecordCount(owner, set);
  mapCanvas.screenDc = GetDC(owner);
  beginFeatureStyles(set);
  takeShapeProjection();

  int64_t position = 100;
  for (int32_t i = 0; i < set.recordCount; ++i) {
    int64_t indexed = indexedRecordPosition(set, i);
    if (indexed >= 0 && indexed != position) {
      MessageBoxW(owner, u"Warning! shp or shx file is wrong!", u"Shapefile Warning", MB_OK);
    }
    ShapeRecord record;
    if (!shapeRecordAt(set, position, record)) break;
    applyFeatureStyle(set, i);
    drawShapeRecord(record);
    position = record.next;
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
