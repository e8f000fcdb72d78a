// The terrain drawings: the overview map of a tile and the relief view.
#include "terrain/terrain_render.h"

#include <cmath>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/terrain_tile.h"
#include "core/terrain_view.h"
#include "core/view_state.h"
#include "map/map_projection.h"
#include "map/two_point.h"
#include "terrain/colour_ramps.h"
#include "terrain/tile_loader.h"

namespace {

constexpr int overviewSize = 600;
constexpr int windowCells = 239;

// Truncation toward zero that stays defined for values no canvas can hold.
int32_t truncInt(float v) {
  if (!(v < 1.0e8f)) return v != v ? 0 : 100000000;
  if (!(v > -1.0e8f)) return -100000000;
  return int32_t(v);
}

HGDIOBJ gdi(HBITMAP b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ gdi(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ gdi(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }

// One brush or pen per colour for the length of a drawing: the cells ask for
// the same few colours tens of thousands of times. Heights above 8239 m all
// give white, so an index per height up to there and one per gray level
// covers every colour a cell can have.
constexpr int heightColours = 8240;
constexpr int colourSlots = heightColours + 256;

int heightSlot(int16_t h) { return h < heightColours ? h : heightColours - 1; }
int graySlot(int shade) { return heightColours + (shade > 255 ? 255 : shade); }

COLORREF slotColour(int slot) {
  return slot < heightColours ? elevationColour(int16_t(slot)) : grayColour(slot - heightColours);
}

struct BrushTable {
  std::vector<HBRUSH> brushes = std::vector<HBRUSH>(colourSlots, nullptr);
  HBRUSH get(int slot) {
    HBRUSH& b = brushes[slot];
    if (!b) b = CreateSolidBrush(slotColour(slot));
    return b;
  }
  ~BrushTable() {
    for (HBRUSH b : brushes)
      if (b) DeleteObject(gdi(b));
  }
};

struct PenTable {
  HDC dc;
  HGDIOBJ original = nullptr;
  int selected = -1;
  std::vector<HPEN> pens = std::vector<HPEN>(colourSlots, nullptr);
  explicit PenTable(HDC target) : dc(target) {}
  void select(int slot) {
    if (slot == selected) return;
    HPEN& p = pens[slot];
    if (!p) p = CreatePen(PS_SOLID, 1, slotColour(slot));
    HGDIOBJ old = SelectObject(dc, gdi(p));
    if (selected < 0) original = old;
    selected = slot;
  }
  ~PenTable() {
    if (selected >= 0) SelectObject(dc, original);
    for (HPEN p : pens)
      if (p) DeleteObject(gdi(p));
  }
};

void drawLine(HDC dc, int x0, int y0, int x1, int y1) {
  POINT points[2] = {{x0, y0}, {x1, y1}};
  Polyline(dc, points, 2);
}

// Corners of a cell, in the order they are read: (r, k), (r + 1, k), (r, k + 1), (r + 1, k + 1).
enum Corner { NW = 0, SW = 1, NE = 2, SE = 3 };

struct Direction {
  int farCorner, nearCorner;
  int topCorner, bottomCorner;  // filled cell: the corners its top and bottom edges come from
  int a, b, d;                  // wire triangle
  int bColumnStep;
  float dSign;
};

constexpr Direction directions[4] = {
    {NW, SW, NW, SE, NW, NE, SW, +1, +1.0f},  // north
    {NE, NW, NE, SW, NE, SE, NW, +1, +1.0f},  // east
    {SW, NW, SE, NW, NW, NE, SW, -1, -1.0f},  // south
    {NW, NE, SW, NE, SW, NW, SE, +1, +1.0f},  // west
};

// Screen column c and depth row P of cell (N, M) looking in direction `dir` (0 .. 3).
void cellPlace(int dir, int n, int m, int& c, int& p) {
  switch (dir) {
    case 0: c = m, p = n; return;
    case 1: c = n, p = 239 - m; return;
    case 2: c = 239 - m, p = 239 - n; return;
    default: c = 239 - n, p = m; return;
  }
}

// The texture from a map placed by its own coordinate system, which may be
// turned or sheared, so no rectangle of the canvas covers the window: each
// texel takes the canvas pixel under its own position, a 1200th of a degree
// apart, west to east and south to north around the view centre, picking
// the pixels the stretched copy picks on a two-point map of the same place.
void fillGeoreferencedTexture(const GeoreferencedMap& map, const TerrainFrame& frame) {
  for (int v = 0; v < 240; ++v) {
    const double lat = double(frame.lat) + (v - 119) / 1200.0;
    for (int u = 0; u < 240; ++u) {
      const double lon = double(frame.lon) + (u - 120) / 1200.0;
      const MapPoint at = projectGeoreferenced(map, lat, lon);
      const COLORREF colour = GetPixel(mapCanvas.pictureDc, at.x, at.y);
      if (colour != CLR_INVALID) SetPixel(terrainTexture.dc, u, v, colour);
    }
  }
}

}  // namespace

MapCalibration overviewCalibration(double lat, double lon) {
  constexpr double span = 1200.0 / 1201.0;
  MapCalibration c;
  c.lat1 = lat;
  c.lon1 = lon;
  c.lat2 = lat + span;
  c.lon2 = lon + span;
  c.px1 = 0;
  c.py1 = overviewSize - 1;
  c.px2 = overviewSize - 1;
  c.py2 = 0;
  return c;
}

bool makeTerrainOverview(HWND owner) {
  MessageBoxW(owner, u"No image file loaded. Creating new empty 600x600 image", u"SRTMfile", MB_OK);
  HBITMAP picture = CreateBitmap(overviewSize, overviewSize, 1, 24, nullptr);
  if (!picture) {
    MessageBoxW(owner, u"Can't create bmp file. Not enough memory? ", u"SRTMfile", MB_OK);
    return false;
  }
  freeMapCanvas();
  mapCanvas.pictureBitmap = picture;
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, gdi(picture));
  mapCanvas.canvasFromTerrain = 1;
  mapCanvas.mapLoaded = 1;

  HBITMAP backup = CreateBitmap(overviewSize, overviewSize, 1, 24, nullptr);
  if (!backup)
    MessageBoxW(owner, u"Can't create backup image. Can't clear the image. Reduce image size to 1024!",
                u"SRTMfile", MB_OK);
  mapCanvas.backupBitmap = backup;
  mapCanvas.backupDc = CreateCompatibleDC(nullptr);
  if (backup) SelectObject(mapCanvas.backupDc, gdi(backup));

  mapCalibration = overviewCalibration(double(terrainTile.originLat), double(terrainTile.originLon));

  for (int y = 0; y < overviewSize; ++y) {
    for (int x = 0; x < overviewSize; ++x) {
      int16_t v = tileSample(2 * y, 2 * x);
      if (v < 0) v = 0;
      SetPixel(mapCanvas.pictureDc, x, y, elevationColour(v));
    }
  }
  if (backup)
    BitBlt(mapCanvas.backupDc, 0, 0, overviewSize, overviewSize, mapCanvas.pictureDc, 0, 0, SRCCOPY);
  // The map window was last painted without a map and nothing marks it again
  // when the dialog or menu over it goes: mark it, or the overview never shows.
  if (owner) {
    HWND parent = GetParent(owner);
    InvalidateRect(parent ? parent : owner, nullptr, FALSE);
  }
  UpdateWindow(owner);
  return true;
}

bool terrainFrame(TerrainFrame& f) {
  const MapCalibration& cal = mapCalibration;
  if (cal.px1 == cal.px2 || cal.py1 == cal.py2) return false;
  const PixelSpans spans = wholePixelSpans(cal);
  const double dx = spans.x;
  const double dy = spans.y;

  const double radians = double(terrainView.eyeAngle) * 0.017453292222222222;
  f.sinE = float(std::sin(radians));
  f.cosE = float(std::cos(radians));
  f.hs = float(double(float(terrainView.heightScale) * f.sinE) * (1.0 / 92.7));

  float lat = float(latitudeAt(cal, dy, viewState.centerY));
  float lon = float(longitudeAt(cal, dx, viewState.centerX));
  if (!mapCentreLonLat(lat, lon)) return false;
  f.lat = lat;
  f.lon = lon;
  f.row0 = 1080 - truncInt((lat - terrainTile.originLat) * 1200.0f);
  f.col0 = truncInt((lon - terrainTile.originLon) * 1200.0f - 120.0f);
  if (f.row0 < -120) f.row0 = -120;
  if (f.row0 > 1080) f.row0 = 1080;
  if (f.col0 < -120) f.col0 = -120;
  if (f.col0 > 1080) f.col0 = 1080;

  f.xs = float(1.0 / (((cal.lon2 - cal.lon1) * 1200.0) / dx));
  f.ys = float(1.0 / (((cal.lat2 - cal.lat1) * 1200.0) / dy));

  const int32_t zoom = terrainView.terrainZoom;
  f.left = viewState.centerX - 120 * zoom;
  f.top = truncInt(float(viewState.centerY) - (float(zoom) * f.cosE) * 120.0f);
  return true;
}

bool drawTerrainView() {
  // Equal control point pixels leave no scale to find the position with.
  TerrainFrame frame;
  if (!terrainFrame(frame)) return false;

  const float cosE = frame.cosE;
  const float hs = frame.hs;
  const float xs = frame.xs;
  const float ys = frame.ys;
  const int32_t row0 = frame.row0;
  const int32_t col0 = frame.col0;
  const int32_t left = frame.left;
  const int32_t top = frame.top;
  const int32_t zoom = terrainView.terrainZoom;
  const float zoomF = float(zoom);
  const float topF = float(top);
  const int32_t centerX = viewState.centerX;
  const int32_t centerY = viewState.centerY;
  HDC dc = mapCanvas.pictureDc;

  int mode = terrainView.renderMode;
  if (mode < 1 || mode > 4) mode = 5;

  if (mode == 4 && mapProjection.georeferenced) {
    fillGeoreferencedTexture(*mapProjection.georeferenced, frame);
  } else if (mode == 4) {
    StretchBlt(terrainTexture.dc, 0, 0, 240, 240, dc, truncInt(float(centerX) - xs * 120.0f),
               truncInt(float(centerY) - ys * 120.0f), truncInt(xs * 240.0f), truncInt(ys * 240.0f), SRCCOPY);
  }

  BitBlt(dc, left, top, 240 * zoom, truncInt(float(240 * zoom) * cosE), nullptr, 0, 0, BLACKNESS);

  const int dirIndex =
      terrainView.viewDirection >= 1 && terrainView.viewDirection <= 3 ? terrainView.viewDirection - 1 : 3;
  const Direction& dir = directions[dirIndex];
  const int32_t pictureWidth = mapCanvas.pictureWidth;
  const int32_t pictureHeight = mapCanvas.pictureHeight;
  const bool filled = mode == 1 || mode == 2 || mode == 4;
  const float dOffset = dir.dSign * cosE;

  BrushTable brushes;
  PenTable pens(dc);
  int16_t fallback = 0;

  for (int n = 0; n < windowCells; ++n) {
    const int r = row0 + n;
    if (r < 0 || r > 1199) continue;
    for (int m = 0; m < windowCells; ++m) {
      const int k = col0 + m;
      if (k < 0 || k > 1199) continue;

      int16_t v[4] = {tileSample(r, k), tileSample(r + 1, k), tileSample(r, k + 1), tileSample(r + 1, k + 1)};
      int32_t sum = 0;
      for (int16_t& s : v) {
        if (s < 0) s = fallback;
        sum += s;
      }
      fallback = int16_t(sum / 4);

      float h[4];
      for (int i = 0; i < 4; ++i) h[i] = float(v[i]) * hs;
      const float facing = (h[dir.farCorner] - h[dir.nearCorner]) + cosE;
      if (!(facing > 0.0f)) continue;

      int c, p;
      cellPlace(dirIndex, n, m, c, p);
      const float z = float(p) * cosE;

      if (filled) {
        const int32_t xLeft = left + c * zoom;
        const int32_t xRight = left + (c + 1) * zoom + 1;
        const int32_t yTop = truncInt((z - h[dir.topCorner]) * zoomF + topF);
        const int32_t yBottom = truncInt(((z + cosE) - h[dir.bottomCorner]) * zoomF + topF + 1.0f);
        if (yTop < 0 || xLeft < 0 || xRight > pictureWidth || yBottom > pictureHeight) continue;
        // A cell folded over by a steep slope has nothing to fill; a stretched
        // copy would mirror it upwards.
        if (yBottom <= yTop) continue;
        if (mode == 4) {
          // Texture rows past the last one (the window's first row) take the last row.
          const int textureRow = 240 - n;
          const int rows = textureRow >= 239 ? 1 : 2;
          StretchBlt(dc, xLeft, yTop, xRight - xLeft, yBottom - yTop, terrainTexture.dc, m,
                     textureRow >= 239 ? 239 : textureRow, 2, rows, SRCCOPY);
        } else {
          RECT rect;
          SetRect(&rect, xLeft, yTop, xRight, yBottom);
          int slot = mode == 1 ? heightSlot(v[NW]) : graySlot(shadeOf(facing, terrainView.heightScale));
          FillRect(dc, &rect, brushes.get(slot));
        }
      } else {
        const int32_t xA = left + c * zoom;
        const int32_t xB = left + (c + dir.bColumnStep) * zoom;
        const int32_t yA = truncInt((z - h[dir.a]) * zoomF + topF);
        const int32_t yB = truncInt((z - h[dir.b]) * zoomF + topF);
        const int32_t yD = truncInt(((z + dOffset) - h[dir.d]) * zoomF + topF);
        if (yA < 0 || xA < 0 || xB > pictureWidth || yD > pictureHeight) continue;
        pens.select(mode == 3 ? heightSlot(v[NW]) : graySlot(shadeOf(facing, terrainView.heightScale)));
        drawLine(dc, xA, yA, xB, yB);
        drawLine(dc, xA, yD, xA, yA);
        drawLine(dc, xA, yD, xB, yB);
      }
    }
  }

  SetBkMode(dc, TRANSPARENT);
  static const WCHAR* const letters[4] = {u"N", u"E", u"S", u"W"};
  RECT letterRect = {left + 114 * zoom, top + 1, left + 126 * zoom, top + 16};
  DrawTextW(dc, letters[dirIndex], 1, &letterRect, DT_CENTER);
  const float yc = float(120 * zoom) * cosE + topF;
  RECT crossRect = {left + 120 * zoom - 6, truncInt(yc - 6.0f), left + 120 * zoom + 6, truncInt(yc + 6.0f)};
  DrawTextW(dc, u"+", 1, &crossRect, DT_CENTER);
  return true;
}
