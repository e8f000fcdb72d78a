/*
 * Drives going to a point and following a route. The commands set the target in navState,
 * navigationStep measures each fix against it, and navigationStripText turns the figures into the
 * strip's words. measure fills fresh figures from the geodesy calls. aimAt moves a route's target
 * and clears the figures, so figures for the old point are not shown for the new one. Arrivals and
 * skips leave a notice with its tick, which the strip shows for noticeTicks milliseconds.
 */
#include "nav/navigation.h"

#include <cmath>
#include <cstdio>

#include "nav/geodesy.h"

namespace {

constexpr DWORD noticeTicks = 10000;  // an arrival stays in the strip this long
constexpr double standingKmh = 1.0;   // slower than this no time to arrive is given
const char* const noTime = "\u2013";  // an en dash

std::string pointName(const Waypoint& w, int index) {
  if (!w.name.empty()) return w.name;
  // An unnamed point is named by its one-based position: index 2 gives "point 3".
  return "point " + std::to_string(index + 1);
}

void aimAt(int index) {
  NavState& n = navState;
  n.routeIndex = index;
  // The point is copied, so the naming below leaves the set unchanged.
  n.target = n.set.routes[size_t(n.route)].points[size_t(index)];
  n.target.name = pointName(n.target, index);
  n.figures = NavFigures{};
}

void say(const std::string& words, DWORD tick) {
  navState.notice = words;
  navState.noticeTick = tick;
}

bool measure(const NavFix& fix) {
  NavState& n = navState;
  NavFigures f;
  // When the geodesy call fails, the previous figures stay in place.
  if (!distanceAndBearing(fix.latitude, fix.longitude, n.target.latitude, n.target.longitude, f.distance,
                          f.bearing))
    return false;
  f.known = true;
  // Speed in km/h is divided by 3.6 to get metres per second. Example: 1800 m at 36 km/h is 10
  // m/s, so eta is 180 s. Below standingKmh, or with an unknown negative speed, eta stays -1.
  if (fix.speedKmh >= standingKmh) f.eta = f.distance / (fix.speedKmh / 3.6);
  // The first point of a route has no leg before it, so cross-track is measured only from the
  // second point on.
  if (n.mode == NavMode::Route && n.routeIndex > 0) {
    const Waypoint& from = n.set.routes[size_t(n.route)].points[size_t(n.routeIndex - 1)];
    CrossTrack off;
    if (crossTrack(from.latitude, from.longitude, n.target.latitude, n.target.longitude, fix.latitude,
                   fix.longitude, off)) {
      f.xte = off.xte;
      f.onLeg = true;
    }
  }
  n.figures = f;
  return true;
}

}  // namespace

void goToWaypoint(const Waypoint& waypoint) {
  NavState& n = navState;
  n.mode = NavMode::GoTo;
  n.route = -1;
  n.routeIndex = 0;
  n.target = waypoint;
  if (n.target.name.empty()) n.target.name = "waypoint";
  n.figures = NavFigures{};
  n.notice.clear();
}

bool followRoute(int route, bool nearestAhead, const NavFix& fix) {
  NavState& n = navState;
  if (route < 0 || size_t(route) >= n.set.routes.size() || n.set.routes[size_t(route)].points.empty())
    return false;
  const std::vector<Waypoint>& points = n.set.routes[size_t(route)].points;
  int start = 0;
  if (nearestAhead && fix.hasFix) {
    // The nearest of the points and of the legs (where the perpendicular
    // falls within one): a leg leads to its end; a point outside every leg
    // is the start, the end, or a corner already passed on its outside.
    double best = INFINITY;
    for (size_t i = 0; i < points.size(); ++i) {
      double d, b;
      if (distanceAndBearing(fix.latitude, fix.longitude, points[i].latitude, points[i].longitude, d, b) &&
          d < best) {
        best = d;
        // Nearest to an inner point means aiming past it, at the next one. The first and last
        // points are aimed at themselves.
        start = i == 0 || i + 1 == points.size() ? int(i) : int(i) + 1;
      }
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Waypoint &a = points[i], &b = points[i + 1];
      double length, bearing;
      CrossTrack off;
      if (distanceAndBearing(a.latitude, a.longitude, b.latitude, b.longitude, length, bearing) &&
          crossTrack(a.latitude, a.longitude, b.latitude, b.longitude, fix.latitude, fix.longitude, off) &&
          off.along >= 0 && off.along <= length && std::fabs(off.xte) < best) {
        best = std::fabs(off.xte);
        start = int(i) + 1;
      }
    }
  }
  n.mode = NavMode::Route;
  n.route = route;
  n.notice.clear();
  aimAt(start);
  return true;
}

void skipToNextPoint(DWORD tick) {
  NavState& n = navState;
  if (n.mode != NavMode::Route) return;
  const Route& r = n.set.routes[size_t(n.route)];
  // On the last point, a skip ends the route instead of moving on.
  if (size_t(n.routeIndex) + 1 < r.points.size()) {
    aimAt(n.routeIndex + 1);
    say("next " + n.target.name, tick);
  } else {
    say("route ended at " + n.target.name, tick);
    stopNavigation();
  }
}

void stopNavigation() {
  NavState& n = navState;
  n.mode = NavMode::Off;
  n.route = -1;
  n.routeIndex = 0;
  n.target = Waypoint{};
  n.figures = NavFigures{};
}

void navigationStep(const NavFix& fix) {
  NavState& n = navState;
  if (n.mode == NavMode::Off || !fix.hasFix) return;
  // Points closer together than the radius are all passed by one fix; each
  // turn aims further along the route, so the loop ends at its last point.
  for (;;) {
    // The loop stops once the current target is farther than the radius or cannot be measured.
    if (!measure(fix) || n.figures.distance > n.arrivalRadius) return;
    // The name is copied before aimAt replaces the target.
    std::string arrived = n.target.name;
    if (n.mode == NavMode::GoTo) {
      say("arrived at " + arrived, fix.tick);
      stopNavigation();
      return;
    }
    if (size_t(n.routeIndex) + 1 >= n.set.routes[size_t(n.route)].points.size()) {
      say("route ended at " + arrived, fix.tick);
      stopNavigation();
      return;
    }
    aimAt(n.routeIndex + 1);
    say("arrived at " + arrived + ", next " + n.target.name, fix.tick);
  }
}

std::string navigationTargetName() { return navState.mode == NavMode::Off ? "-" : navState.target.name; }

std::string formatNavDistance(double metres) {
  char text[48];
  if (!std::isfinite(metres)) return noTime;
  // Each threshold sits half a unit below the next decade, so rounding never prints 1000 m or
  // 10.00 km. Example: 999.4 m prints "999 m", while 999.6 m prints "1.00 km".
  if (metres < 999.5)
    std::snprintf(text, sizeof text, "%.0f m", metres);
  else if (metres < 9995)
    std::snprintf(text, sizeof text, "%.2f km", metres / 1000);
  else if (metres < 99950)
    std::snprintf(text, sizeof text, "%.1f km", metres / 1000);
  else
    std::snprintf(text, sizeof text, "%.0f km", metres / 1000);
  return text;
}

std::string formatNavTime(double seconds) {
  // !(seconds >= 0) also rejects NaN, and times over a year show the dash. Example: 3930 s gives
  // "1:05:30".
  if (!(seconds >= 0) || seconds > 3600.0 * 24 * 365) return noTime;
  long long whole = std::llround(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string navigationStripText(DWORD now) {
  const NavState& n = navState;
  std::string text;
  if (n.mode != NavMode::Off) {
    text = "\u2192 " + n.target.name;
    const NavFigures& f = n.figures;
    if (f.known) {
      char bearing[16];
      // Rounding can reach 360, which the modulo turns into 000.
      std::snprintf(bearing, sizeof bearing, "%03d\u00B0", int(std::lround(f.bearing)) % 360);
      text += "  " + formatNavDistance(f.distance) + "  " + bearing + "  ETA " + formatNavTime(f.eta);
      if (f.onLeg) {
        text += "  XTE " + formatNavDistance(std::fabs(f.xte));
        // Under half a metre no side is given, since the distance prints as "0 m" anyway.
        if (std::fabs(f.xte) >= 0.5) text += f.xte > 0 ? " R" : " L";
      }
    }
  }
  // Unsigned subtraction gives the elapsed ticks even if the counter wrapped between the notice
  // and now.
  if (!n.notice.empty() && now - n.noticeTick < noticeTicks)
    text = n.notice + (text.empty() ? "" : "  ") + text;
  return text;
}
