/*
 * Draws the navigation set over the map and finds the point under a press. Both drawNavigation and
 * navPointAt go through placeSet. placeSet projects every waypoint and route point to canvas
 * pixels once and reuses them until the set version, the georeferenced map or the calibration
 * changes. Drawing converts canvas pixels to the screen, clips lines to a box a little larger than
 * the screen, and draws route lines before symbols. The placed vectors keep the set's order, so
 * entry i of a placed route matches point i of that route.
 */
#include "nav/nav_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/gps_fix.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/map_projection.h"
#include "map/view.h"
#include "platform/utf8.h"

namespace {

constexpr COLORREF routeColour = RGB(200, 0, 160);
constexpr COLORREF targetColour = RGB(230, 0, 0);
constexpr COLORREF symbolEdge = RGB(0, 0, 0);
constexpr COLORREF symbolFill = RGB(255, 214, 0);
constexpr int reach = 16;  // screen pixels around a symbol that a press finds it in
// Canvas pixels beyond this are off any map: such a point is not drawn.
constexpr double farOff = 1e7;

struct Placed {
  double x = 0, y = 0;  // canvas pixel
  bool onCanvas = false;
};

// Canvas positions of every point, kept until the set or the map's placement
// changes: a georeferenced map costs a coordinate conversion a point.
struct PlacedSet {
  // ~0u makes the first comparison fail unless the set version happens to hold that very value.
  unsigned setVersion = ~0u;
  MapCalibration calibration{};
  // Held, so that a later map cannot take its address.
  std::shared_ptr<const GeoreferencedMap> georeferenced;
  std::vector<Placed> waypoints;
  std::vector<std::vector<Placed>> routes;
};
PlacedSet placed;

void forgetPlacedSet() { placed = PlacedSet{}; }

[[maybe_unused]] const bool resetRegistered = registerStateReset(forgetPlacedSet);

Placed place(double latitude, double longitude) {
  // The projection takes floats, so the coordinates are narrowed before the call.
  MapPoint p = projectToMap(float(latitude), float(longitude));
  Placed out{double(p.x), double(p.y), false};
  // A point projected beyond farOff on either axis is marked off the canvas. drawLine and
  // drawSymbol then skip it, and navPointAt ignores it.
  out.onCanvas = std::fabs(out.x) < farOff && std::fabs(out.y) < farOff;
  return out;
}

bool sameCalibration(const MapCalibration& a, const MapCalibration& b) {
  return a.px1 == b.px1 && a.py1 == b.py1 && a.px2 == b.px2 && a.py2 == b.py2 && a.lat1 == b.lat1 &&
         a.lon1 == b.lon1 && a.lat2 == b.lat2 && a.lon2 == b.lon2;
}

const PlacedSet& placeSet() {
  const NavSet& set = navState.set;
  const std::shared_ptr<const GeoreferencedMap>& georeferenced = mapProjection.georeferenced;
  // The cache holds only while all three inputs match. A georeferenced map is compared by pointer,
  // and the held shared_ptr keeps that address from being reused by another map.
  if (placed.setVersion == navState.setVersion && placed.georeferenced == georeferenced &&
      sameCalibration(placed.calibration, mapCalibration))
    return placed;
  placed.setVersion = navState.setVersion;
  placed.georeferenced = georeferenced;
  placed.calibration = mapCalibration;
  placed.waypoints.clear();
  for (const Waypoint& w : set.waypoints) placed.waypoints.push_back(place(w.latitude, w.longitude));
  // assign empties every route's list so the pushes below start fresh, one list per route in the
  // set's order.
  placed.routes.assign(set.routes.size(), {});
  for (size_t r = 0; r < set.routes.size(); ++r)
    for (const Waypoint& w : set.routes[r].points) placed.routes[r].push_back(place(w.latitude, w.longitude));
  return placed;
}

// Cuts the segment to a box around the screen (Liang-Barsky), so the line
// drawing never meets coordinates far outside it. False when nothing is left.
bool clip(double& x0, double& y0, double& x1, double& y1, double width, double height) {
  // The box runs from -64 to width + 64 across and from -64 to height + 64 down.
  const double margin = 64;
  double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 + margin, width + margin - x0, y0 + margin, height + margin - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge either lies wholly outside it (q below zero) or never
    // crosses it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    // A negative p marks where the segment enters across this edge and raises the start parameter.
    // A positive p marks where it leaves and lowers the end parameter.
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The new start goes into ax and ay first, because x0 and y0 are still needed for the end.
  // Example: from (-100, 10) to (100, 10), the left edge gives p = -200 and q = -36, so t0 = 0.18
  // and the start moves to x = -64.
  double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

struct Screen {
  HDC dc;
  int width, height;
};

void drawLine(const Screen& s, const Placed& a, const Placed& b) {
  if (!a.onCanvas || !b.onCanvas) return;
  ScreenPosition p = canvasToScreen(a.x, a.y), q = canvasToScreen(b.x, b.y);
  if (!clip(p.x, p.y, q.x, q.y, s.width, s.height)) return;
  POINT line[2] = {{LONG(std::lround(p.x)), LONG(std::lround(p.y))},
                   {LONG(std::lround(q.x)), LONG(std::lround(q.y))}};
  Polyline(s.dc, line, 2);
}

void drawSymbol(const Screen& s, const Placed& at, const std::string& name) {
  if (!at.onCanvas) return;
  ScreenPosition p = canvasToScreen(at.x, at.y);
  // The label extends up to 406 pixels right of the point, so a symbol up to 200 pixels left of
  // the screen is still drawn.
  if (p.x < -200 || p.y < -20 || p.x > s.width + 4 || p.y > s.height + 4) return;
  int x = int(std::lround(p.x)), y = int(std::lround(p.y));
  // Draws a 7 by 7 pixel square centred on the point, filled with the selected brush and outlined
  // with the selected pen.
  Rectangle(s.dc, x - 3, y - 3, x + 4, y + 4);
  if (name.empty()) return;
  std::u16string text = utf8ToUtf16(name);
  RECT r{x + 6, y - 7, x + 6 + 400, y + 9};
  DrawTextW(s.dc, text.c_str(), int(text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

}  // namespace

void drawNavigation(HDC dc) {
  const NavSet& set = navState.set;
  const bool going = navState.mode != NavMode::Off;
  // With nothing to draw and no target, this returns before the cache is touched or any pen is
  // made.
  if (set.waypoints.empty() && set.routes.empty() && !going) return;
  // Without a loaded map there is no canvas to place points on.
  if (mapCanvas.mapLoaded == 0) return;
  const Screen s{dc, viewState.screenWidth, viewState.screenHeight};
  const PlacedSet& p = placeSet();

  HPEN routePen = CreatePen(PS_SOLID, 2, routeColour);
  HPEN targetPen = CreatePen(PS_SOLID, 2, targetColour);
  HPEN edgePen = CreatePen(PS_SOLID, 1, symbolEdge);
  HBRUSH fill = CreateSolidBrush(symbolFill);
  HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(routePen));
  HGDIOBJ oldBrush = SelectObject(dc, reinterpret_cast<HGDIOBJ>(fill));

  // Route lines come first, so every symbol drawn afterwards covers them.
  for (const std::vector<Placed>& route : p.routes)
    for (size_t i = 1; i < route.size(); ++i) drawLine(s, route[i - 1], route[i]);
  // The line to the target needs a fix. Both ends are placed fresh each time, since neither the
  // position nor the target is in the cache.
  if (going && gpsFix.hasFix) {
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(targetPen));
    drawLine(s, place(gpsFix.latitude, gpsFix.longitude),
             place(navState.target.latitude, navState.target.longitude));
  }

  SelectObject(dc, reinterpret_cast<HGDIOBJ>(edgePen));
  SetTextColor(dc, RGB(0, 0, 0));
  // An opaque white background is drawn behind each label.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  for (size_t r = 0; r < p.routes.size(); ++r)
    for (size_t i = 0; i < p.routes[r].size(); ++i)
      drawSymbol(s, p.routes[r][i], set.routes[r].points[i].name);
  for (size_t i = 0; i < p.waypoints.size(); ++i) drawSymbol(s, p.waypoints[i], set.waypoints[i].name);
  // A target of its own (a point pressed on the map) has no symbol of the set.
  if (going) drawSymbol(s, place(navState.target.latitude, navState.target.longitude), navState.target.name);

  // The previous pen and brush go back into the DC before the created ones are deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(reinterpret_cast<HGDIOBJ>(routePen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(targetPen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(edgePen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(fill));
}

bool navPointAt(int x, int y, Waypoint& found, int& waypoint) {
  const PlacedSet& p = placeSet();
  // Distances stay squared throughout: with reach 16, a point counts if it lies within 256 squared
  // pixels.
  double best = double(reach) * reach;
  bool any = false;
  auto consider = [&](const Placed& at, const Waypoint& w, int index) {
    if (!at.onCanvas) return;
    ScreenPosition s = canvasToScreen(at.x, at.y);
    double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
    // With <=, a later candidate at equal distance wins. Waypoints are considered after route
    // points, so a waypoint wins a tie.
    if (d <= best) {
      best = d;
      found = w;
      waypoint = index;
      any = true;
    }
  };
  for (size_t r = 0; r < p.routes.size(); ++r)
    for (size_t i = 0; i < p.routes[r].size(); ++i)
      consider(p.routes[r][i], navState.set.routes[r].points[i], -1);
  for (size_t i = 0; i < p.waypoints.size(); ++i) consider(p.waypoints[i], navState.set.waypoints[i], int(i));
  return any;
}
