// The view: the canvas stretched around the centre (or turned about the
// position, course up), the marker, the track, and the night palette over all.
#include "map/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/autolog_buffer.h"
#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/driving_view.h"

namespace {

void loadMarker(HDC reference, int id, HBITMAP& bitmap, HDC& dc) {
  bitmap = LoadBitmapW(shellState.instance, MAKEINTRESOURCEW(id));
  dc = CreateCompatibleDC(reference);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
}

// The markers are made once, by whichever paint comes first.
void loadMarkers(HDC reference) {
  ViewState& v = viewState;
  if (v.fixMarkerDc) return;
  loadMarker(reference, IDB_FIX, v.fixMarker, v.fixMarkerDc);
  loadMarker(reference, IDB_NOFIX, v.noFixMarker, v.noFixMarkerDc);
  loadMarker(reference, IDB_FIX_SMALL, v.fixMarkerSmall, v.fixMarkerSmallDc);
  loadMarker(reference, IDB_NOFIX_SMALL, v.noFixMarkerSmall, v.noFixMarkerSmallDc);
}

void blankArea(HDC dc, int x, int y, int width, int height, DWORD rop) {
  BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}

constexpr double pi = 3.14159265358979323846;

// The marker's picture, large or small, with or without a fix.
struct Marker {
  HDC dc;
  int size;
};
Marker markerFor(bool fix) {
  const ViewState& v = viewState;
  if (v.smallCursor) return {fix ? v.fixMarkerSmallDc : v.noFixMarkerSmallDc, 2};
  return {fix ? v.fixMarkerDc : v.noFixMarkerDc, 6};
}

void drawCentreMarker(HDC dc, bool fix) {
  const Marker marker = markerFor(fix);
  const POINT at = markerAnchor();
  BitBlt(dc, at.x - marker.size / 2, at.y - marker.size / 2, marker.size, marker.size, marker.dc, 0, 0,
         SRCCOPY);
}

// The north-up source rectangle of the paint: sw x sh canvas pixels from
// (sx, sy), and (bandX, bandY) as computed before the clamps (the black
// bands are drawn from those). All in 32-bit float, truncated.
struct NorthUpSource {
  float sw, sh;
  int bandX, bandY;
  int sx, sy;
};
NorthUpSource northUpSource() {
  const ViewState& v = viewState;
  const MapCanvas& m = mapCanvas;
  NorthUpSource s;
  const float z = v.zoom;
  s.sw = float(v.screenWidth) * z;
  s.sh = float(v.screenHeight) * z;
  s.bandX = s.sx = int(float(v.centerX) - s.sw * 0.5f);
  s.bandY = s.sy = int(float(v.centerY) - s.sh * 0.5f);
  if (float(s.sx) < s.sw * -0.5f) s.sx = int(s.sw * -0.5f);
  if (float(s.sy) < s.sh * -0.5f) s.sy = int(s.sh * -0.5f);
  if (s.sx > int(float(m.pictureWidth) - s.sw * 0.5f)) s.sx = int(float(m.pictureWidth) - s.sw * 0.5f) - 1;
  if (s.sy > int(float(m.pictureHeight) - s.sh * 0.5f)) s.sy = int(float(m.pictureHeight) - s.sh * 0.5f) - 1;
  return s;
}

bool turned() { return drivingView.orientation == Orientation::CourseUp; }

void applyNight(HDC screen) {
  if (drivingView.night)
    applyColourTable(screen, 0, 0, viewState.screenWidth, viewState.screenHeight, nightColours());
}

// The turned view: black where the picture ends (white, inverted after),
// the canvas turned about the position onto the screen.
void paintTurned(HDC screen, DWORD rop) {
  const ViewState& v = viewState;
  const int W = v.screenWidth, H = v.screenHeight;
  // The ground shows only where the picture ends: with every corner pixel on
  // the picture, the whole screen is (the picture and the screen are convex).
  bool covered = true;
  for (auto [x, y] : {std::pair{0.5, 0.5}, {W - 0.5, 0.5}, {0.5, H - 0.5}, {W - 0.5, H - 0.5}}) {
    const ScreenPosition p = screenToCanvas(x, y);
    covered =
        covered && p.x >= 0 && p.y >= 0 && p.x < mapCanvas.pictureWidth && p.y < mapCanvas.pictureHeight;
  }
  if (!covered) blankArea(screen, 0, 0, W, H, rop == NOTSRCCOPY ? WHITENESS : BLACKNESS);
  // A square of canvas about the position reaching every screen corner,
  // its corners where the turn puts them.
  const POINT anchor = markerAnchor();
  const double reach = std::max({std::hypot(anchor.x, anchor.y), std::hypot(W - anchor.x, anchor.y),
                                 std::hypot(anchor.x, H - anchor.y), std::hypot(W - anchor.x, H - anchor.y)});
  const int half = int(std::ceil(reach * std::max(double(v.zoom), 1e-3))) + 2;
  const int64_t left = int64_t(v.centerX) - half, top = int64_t(v.centerY) - half;
  if (left < INT32_MIN || top < INT32_MIN || int64_t(v.centerX) + half > INT32_MAX ||
      int64_t(v.centerY) + half > INT32_MAX)
    return;
  auto corner = [](double x, double y) {
    const ScreenPosition p = canvasToScreen(x, y);
    return POINT{LONG(std::lround(std::clamp(p.x, -1e9, 1e9))),
                 LONG(std::lround(std::clamp(p.y, -1e9, 1e9)))};
  };
  const POINT corners[3] = {corner(double(left), double(top)), corner(double(left) + 2 * half, double(top)),
                            corner(double(left), double(top) + 2 * half)};
  SetStretchBltMode(screen, HALFTONE);
  PlgBlt(screen, corners, mapCanvas.pictureDc, int(left), int(top), 2 * half, 2 * half, nullptr, 0, 0);
  if (rop == NOTSRCCOPY) blankArea(screen, 0, 0, W, H, DSTINVERT);
}

// The track's mark of a turned view goes straight into the canvas at the
// position, as large as the marker shows: the screen is turned, and copying
// it back would turn the canvas's own picture under the mark.
void burnTurnedMark(DWORD rop) {
  const Marker marker = markerFor(true);
  const int size = std::max(1, int(float(marker.size) * viewState.zoom));
  StretchBlt(mapCanvas.pictureDc, viewState.centerX - size / 2, viewState.centerY - size / 2, size, size,
             marker.dc, 0, 0, marker.size, marker.size, rop);
}

// A needle from the box's middle: red to the picture's up, white to its down.
void drawNorthArrow(HDC screen) {
  const RECT box = northArrowBox();
  HBRUSH ground = CreateSolidBrush(RGB(32, 32, 32));
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(160, 160, 160));
  HGDIOBJ oldBrush = SelectObject(screen, reinterpret_cast<HGDIOBJ>(ground));
  HGDIOBJ oldPen = SelectObject(screen, reinterpret_cast<HGDIOBJ>(edge));
  Rectangle(screen, box.left, box.top, box.right, box.bottom);
  const double a = drivingView.mapAngle * pi / 180.0;
  const double nx = -std::sin(a), ny = -std::cos(a);  // the picture's up on the screen
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double length = (box.right - box.left) * 0.36;
  auto at = [&](double along, double across) {
    return POINT{LONG(std::lround(cx + along * nx - across * ny)),
                 LONG(std::lround(cy + along * ny + across * nx))};
  };
  HPEN north = CreatePen(PS_SOLID, 3, RGB(230, 40, 40));
  HPEN south = CreatePen(PS_SOLID, 3, RGB(235, 235, 235));
  SelectObject(screen, reinterpret_cast<HGDIOBJ>(south));
  const POINT tail[2] = {at(0, 0), at(-length, 0)};
  Polyline(screen, tail, 2);
  SelectObject(screen, reinterpret_cast<HGDIOBJ>(north));
  const POINT shaft[2] = {at(0, 0), at(length, 0)};
  const POINT barbs[2][2] = {{at(length, 0), at(length * 0.45, length * 0.4)},
                             {at(length, 0), at(length * 0.45, -length * 0.4)}};
  Polyline(screen, shaft, 2);
  for (const auto& barb : barbs) Polyline(screen, barb, 2);
  SelectObject(screen, oldPen);
  SelectObject(screen, oldBrush);
  for (HGDIOBJ object : {reinterpret_cast<HGDIOBJ>(north), reinterpret_cast<HGDIOBJ>(south),
                         reinterpret_cast<HGDIOBJ>(edge), reinterpret_cast<HGDIOBJ>(ground)})
    DeleteObject(object);
}

void drawAutolog() {
  const ViewState& v = viewState;
  int count = autologBuffer.count;
  if (count > 5000) count = 5000;
  for (int i = 0; i < count; ++i) {
    MapPoint p = projectToMap(autologBuffer.latitudes[i], autologBuffer.longitudes[i]);
    // Far-off points would be clipped anyway; skipping them keeps x - 3 in range.
    if (p.x < -16 || p.y < -16 || p.x > INT32_MAX - 16 || p.y > INT32_MAX - 16) continue;
    if (v.smallCursor) {
      BitBlt(mapCanvas.pictureDc, p.x - 1, p.y - 1, 2, 2, v.fixMarkerSmallDc, 0, 0, SRCCOPY);
    } else {
      BitBlt(mapCanvas.pictureDc, p.x - 3, p.y - 3, 6, 6, v.fixMarkerDc, 0, 0, SRCCOPY);
    }
  }
}

ViewOverlay viewOverlay = nullptr;

void paintWithoutMap(HWND window) {
  ViewState& v = viewState;
  PAINTSTRUCT ps;
  mapCanvas.screenDc = BeginPaint(window, &ps);
  // The whole client area: a square of the screen height leaves a landscape screen's right part black.
  RECT client{};
  GetClientRect(window, &client);
  blankArea(mapCanvas.screenDc, 0, 0, client.right, client.bottom, WHITENESS);
  loadMarkers(mapCanvas.screenDc);
  BitBlt(mapCanvas.screenDc, v.screenWidth / 2 - 3, v.screenHeight / 2 - 3, 6, 6, v.noFixMarkerDc, 0, 0,
         SRCCOPY);
  if (drivingView.night)
    applyColourTable(mapCanvas.screenDc, 0, 0, client.right, client.bottom, nightColours());
  EndPaint(window, &ps);
}

void paintNorthUp(HDC screen, DWORD rop) {
  const ViewState& v = viewState;
  MapCanvas& m = mapCanvas;
  const int W = v.screenWidth;
  const int H = v.screenHeight;
  const float z = v.zoom;
  const NorthUpSource s = northUpSource();

  if (s.bandX < 0) blankArea(screen, 0, 0, int(float(-s.bandX) / z), H, BLACKNESS);
  if (s.bandY < 0) blankArea(screen, 0, 0, W, int(float(-s.bandY) / z), BLACKNESS);
  if (s.bandX > int(float(m.pictureWidth) - s.sw))
    blankArea(screen, int(float(m.pictureWidth - s.bandX) / z), 0, W, H, BLACKNESS);
  if (s.bandY > int(float(m.pictureHeight) - s.sh))
    blankArea(screen, 0, int(float(m.pictureHeight - s.bandY) / z), W, H, BLACKNESS);

  // Shrinking averages the canvas, so lines and labels survive a zoom out.
  SetStretchBltMode(screen, HALFTONE);
  // The track copies the screen back into the canvas: what it shows must be
  // the map's own pixels, not a placeholder for a part still being read.
  setWaitForPixels(screen, gpsFix.hasFix && v.trackOn == 1);
  StretchBlt(screen, 0, 0, W, H, m.pictureDc, s.sx, s.sy, int(s.sw), int(s.sh), rop);

  if (gpsFix.hasFix) {
    drawCentreMarker(screen, true);
    // The screen goes back into the canvas, marker included; a screen no
    // larger than the skipped 100-pixel margin would come back mirrored.
    if (v.trackOn == 1 && W > 100 && H > 100) {
      const float f = z * 100.0f;
      StretchBlt(m.pictureDc, int(float(s.sx) + f), int(float(s.sy) + f), int(float(int(s.sw)) - f),
                 int(float(int(s.sh)) - f), screen, 100, 100, W - 100, H - 100, rop);
    }
  } else {
    drawCentreMarker(screen, false);
  }
}

void paintMap(HWND window) {
  ViewState& v = viewState;
  MapCanvas& m = mapCanvas;
  m.screenDc = GetDC(window);
  HDC screen = m.screenDc;
  loadMarkers(screen);
  if (v.clearPending == 1) {
    blankArea(screen, 0, 0, 640, 480, WHITENESS);
    v.clearPending = 0;
  }
  if (v.showAutologPending == 1) {
    v.showAutologPending = 0;
    drawAutolog();
  }
  BITMAP size{};
  if (GetObjectW(reinterpret_cast<HGDIOBJ>(m.pictureBitmap), sizeof size, &size)) {
    m.pictureWidth = size.bmWidth;
    m.pictureHeight = size.bmHeight;
  }

  const DWORD rop = v.invert == 1 ? NOTSRCCOPY : SRCCOPY;
  turnView(GetTickCount());
  if (turned()) {
    paintTurned(screen, rop);
    drawCentreMarker(screen, gpsFix.hasFix);
    if (gpsFix.hasFix && v.trackOn == 1) burnTurnedMark(rop);
  } else {
    paintNorthUp(screen, rop);
  }
  // Over the view and after the track's mark, so none of it is burnt into
  // the canvas; the marker again on top, so no name hides the position.
  if (viewOverlay) {
    viewOverlay(screen);
    drawCentreMarker(screen, gpsFix.hasFix != 0);
  }
  if (turned()) drawNorthArrow(screen);
  applyNight(screen);
  ReleaseDC(window, screen);
}

}  // namespace

void setViewOverlay(ViewOverlay overlay) { viewOverlay = overlay; }

POINT markerAnchor() {
  const ViewState& v = viewState;
  if (turned()) return {v.screenWidth / 2, v.screenHeight - v.screenHeight / 3};
  return {v.screenWidth / 2, v.screenHeight / 2};
}

RECT northArrowBox() {
  constexpr int size = 36, margin = 6, belowBar = 36;
  const int right = viewState.screenWidth - margin;
  return {right - size, belowBar, right, belowBar + size};
}

ScreenPosition canvasToScreen(double x, double y) {
  const ViewState& v = viewState;
  if (!turned()) {
    // As the stretch maps: screen pixel i shows canvas sx + (i + 1/2) sw / W.
    const NorthUpSource s = northUpSource();
    const double sw = std::max(int(s.sw), 1), sh = std::max(int(s.sh), 1);
    return {(x - s.sx) * v.screenWidth / sw, (y - s.sy) * v.screenHeight / sh};
  }
  const POINT anchor = markerAnchor();
  const double a = drivingView.mapAngle * pi / 180.0, z = v.zoom;
  const double dx = (x - v.centerX) / z, dy = (y - v.centerY) / z;
  return {anchor.x + dx * std::cos(a) + dy * std::sin(a), anchor.y - dx * std::sin(a) + dy * std::cos(a)};
}

ScreenPosition screenToCanvas(double x, double y) {
  const ViewState& v = viewState;
  if (!turned()) {
    const NorthUpSource s = northUpSource();
    return {s.sx + x * int(s.sw) / std::max(v.screenWidth, 1),
            s.sy + y * int(s.sh) / std::max(v.screenHeight, 1)};
  }
  const POINT anchor = markerAnchor();
  const ScreenPosition step = screenStepOnCanvas(x - anchor.x, y - anchor.y);
  return {v.centerX + step.x * v.zoom, v.centerY + step.y * v.zoom};
}

ScreenPosition screenStepOnCanvas(double dx, double dy) {
  if (!turned()) return {dx, dy};
  const double a = drivingView.mapAngle * pi / 180.0;
  return {dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a)};
}

ScreenPosition canvasStepOnScreen(double dx, double dy) {
  if (!turned()) return {dx, dy};
  const double a = drivingView.mapAngle * pi / 180.0;
  return {dx * std::cos(a) + dy * std::sin(a), -dx * std::sin(a) + dy * std::cos(a)};
}

void paintView(HWND window) {
  if (mapCanvas.mapLoaded == 1) {
    paintMap(window);
  } else {
    paintWithoutMap(window);
  }
}

void viewZoom(HWND window, float zoom) {
  viewState.zoom = zoom;
  viewState.clearPending = 1;
  UpdateWindow(window);
}

void viewResize(HWND window, int width, int height) {
  if (width <= 0 || height <= 0) return;
  viewState.screenWidth = width;
  viewState.screenHeight = height;
  viewState.clearPending = 1;
  InvalidateRect(window, nullptr, FALSE);
}

void viewZoomStep(HWND window, int steps) {
  static const float zooms[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};
  constexpr int last = int(sizeof zooms / sizeof zooms[0]) - 1;
  // From the step nearest the present zoom, whatever set it.
  int at = 0;
  for (int i = 1; i <= last; ++i)
    if (std::fabs(std::log2(zooms[i] / viewState.zoom)) < std::fabs(std::log2(zooms[at] / viewState.zoom)))
      at = i;
  int to = std::clamp(at + steps, 0, last);
  if (zooms[to] == viewState.zoom) return;
  viewZoom(window, zooms[to]);
}

void viewInvert(HWND window) {
  viewState.invert = viewState.invert ? 0 : 1;
  viewState.clearPending = 1;
  UpdateWindow(window);
}

void viewTrackOn(HWND window) {
  viewState.trackOn = 1;
  showTaskBar(SW_HIDE);
  CommandBar_Show(shellState.commandBar, FALSE);
  UpdateWindow(window);
}

void viewTrackOff(HWND window) {
  viewState.trackOn = 0;
  showTaskBar(SW_SHOW);
  UpdateWindow(window);
}

void viewTrackClear(HWND window) {
  viewState.trackOn = 0;
  showTaskBar(SW_SHOW);
  restoreCanvas(window);
  UpdateWindow(window);
}

void viewToggleCursor() { viewState.smallCursor = viewState.smallCursor ? 0 : 1; }

void viewAutologDisplay() { viewState.showAutologPending = 1; }

void viewAutologClear(HWND window) {
  restoreCanvas(window);
  UpdateWindow(window);
}

void viewClear(HWND window) {
  viewState.trackOn = 0;
  restoreCanvas(window);
}
