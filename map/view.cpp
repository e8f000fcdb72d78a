// The view: the canvas stretched around the centre, the marker, the track.
#include "map/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/autolog_buffer.h"
#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"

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

void drawCentreMarker(HDC dc, bool fix) {
  const ViewState& v = viewState;
  if (v.smallCursor) {
    BitBlt(dc, v.screenWidth / 2 - 1, v.screenHeight / 2 - 1, 2, 2,
           fix ? v.fixMarkerSmallDc : v.noFixMarkerSmallDc, 0, 0, SRCCOPY);
  } else {
    BitBlt(dc, v.screenWidth / 2 - 3, v.screenHeight / 2 - 3, 6, 6, fix ? v.fixMarkerDc : v.noFixMarkerDc, 0,
           0, SRCCOPY);
  }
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

// The canvas pixel at the screen's top left corner: steps 5 and 7 of the
// paint, the origin clamped for a centre a smaller picture left outside.
POINT sourceOrigin() {
  const ViewState& v = viewState;
  const MapCanvas& m = mapCanvas;
  const float sw = float(v.screenWidth) * v.zoom;
  const float sh = float(v.screenHeight) * v.zoom;
  int sx = int(float(v.centerX) - sw * 0.5f);
  int sy = int(float(v.centerY) - sh * 0.5f);
  if (float(sx) < sw * -0.5f) sx = int(sw * -0.5f);
  if (float(sy) < sh * -0.5f) sy = int(sh * -0.5f);
  if (sx > int(float(m.pictureWidth) - sw * 0.5f)) sx = int(float(m.pictureWidth) - sw * 0.5f) - 1;
  if (sy > int(float(m.pictureHeight) - sh * 0.5f)) sy = int(float(m.pictureHeight) - sh * 0.5f) - 1;
  return {sx, sy};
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
  EndPaint(window, &ps);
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

  const int W = v.screenWidth;
  const int H = v.screenHeight;
  const float z = v.zoom;
  const float sw = float(W) * z;
  const float sh = float(H) * z;
  int sx = int(float(v.centerX) - sw * 0.5f);
  int sy = int(float(v.centerY) - sh * 0.5f);

  if (sx < 0) blankArea(screen, 0, 0, int(float(-sx) / z), H, BLACKNESS);
  if (sy < 0) blankArea(screen, 0, 0, W, int(float(-sy) / z), BLACKNESS);
  if (sx > int(float(m.pictureWidth) - sw))
    blankArea(screen, int(float(m.pictureWidth - sx) / z), 0, W, H, BLACKNESS);
  if (sy > int(float(m.pictureHeight) - sh))
    blankArea(screen, 0, int(float(m.pictureHeight - sy) / z), W, H, BLACKNESS);

  const POINT origin = sourceOrigin();
  sx = origin.x;
  sy = origin.y;

  const DWORD rop = v.invert == 1 ? NOTSRCCOPY : SRCCOPY;
  // Shrinking averages the canvas, so lines and labels survive a zoom out.
  SetStretchBltMode(screen, HALFTONE);
  // The track copies the screen back into the canvas: what it shows must be
  // the map's own pixels, not a placeholder for a part still being read.
  setWaitForPixels(screen, gpsFix.hasFix && v.trackOn == 1);
  StretchBlt(screen, 0, 0, W, H, m.pictureDc, sx, sy, int(sw), int(sh), rop);

  if (gpsFix.hasFix) {
    drawCentreMarker(screen, true);
    // The screen goes back into the canvas, marker included; a screen no
    // larger than the skipped 100-pixel margin would come back mirrored.
    if (v.trackOn == 1 && W > 100 && H > 100) {
      const float f = z * 100.0f;
      StretchBlt(m.pictureDc, int(float(sx) + f), int(float(sy) + f), int(float(int(sw)) - f),
                 int(float(int(sh)) - f), screen, 100, 100, W - 100, H - 100, rop);
    }
  } else {
    drawCentreMarker(screen, false);
  }
  // Over the view and after the track's copy, so none of it is burnt into the
  // canvas; the marker again on top, so no name hides the position.
  if (viewOverlay) {
    viewOverlay(screen);
    drawCentreMarker(screen, gpsFix.hasFix != 0);
  }
  ReleaseDC(window, screen);
}

}  // namespace

void setViewOverlay(ViewOverlay overlay) { viewOverlay = overlay; }

ScreenPosition canvasToScreen(double x, double y) {
  const POINT origin = sourceOrigin();
  const double z = viewState.zoom;
  return {(x - origin.x) / z, (y - origin.y) / z};
}

ScreenPosition screenToCanvas(double x, double y) {
  const POINT origin = sourceOrigin();
  const double z = viewState.zoom;
  return {origin.x + x * z, origin.y + y * z};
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
