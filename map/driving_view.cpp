// Course up, the night palette and the units.
#include "map/driving_view.h"

#include <algorithm>
#include <cmath>

#include "core/gps_fix.h"
#include "core/map_calibration.h"
#include "map/map_projection.h"
#include "map/two_point.h"

namespace {

constexpr double pi = 3.14159265358979323846;
// Slower than this a receiver's course wanders whatever the vehicle does.
constexpr float steerSpeedKmh = 3.0f;
// The filter's time constant: a course held this long is two thirds there.
constexpr double courseSettleSeconds = 1.5;
// A filtered course within this of the turn's aim leaves the map still, so a
// straight road does not make it shimmer.
constexpr double quietDegrees = 2.0;
constexpr double turnDegreesPerSecond = 60.0;
// A paint that comes late does not turn the map at once by all it missed.
constexpr DWORD longestTurnStep = 250;
// How far ahead along the course its direction on the picture is measured.
constexpr double aheadDegrees = 0.001;

double wrapDegrees(double a) {
  a = std::fmod(a, 360.0);
  return a < 0.0 ? a + 360.0 : a;
}

// From a to b the short way: (-180, 180].
double shortTurn(double from, double to) {
  double d = wrapDegrees(to - from);
  return d > 180.0 ? d - 360.0 : d;
}

// Continuous picture coordinates of a position; false where the map has none.
bool onPicture(double latitude, double longitude, double& column, double& row) {
  if (mapProjection.georeferenced)
    return lonLatToPicture(*mapProjection.georeferenced, longitude, latitude, column, row);
  const MapCalibration& c = mapCalibration;
  const PixelSpans spans = wholePixelSpans(c);
  column = mapColumn(c, spans.x, longitude);
  row = mapRow(c, spans.y, latitude);
  return std::isfinite(column) && std::isfinite(row);
}

ColourTable makeNightColours() {
  // Each channel darkened towards black (a power above one) and held under
  // a warm ceiling: white paper becomes a dim brown-grey.
  constexpr double ceiling[3] = {160.0, 136.0, 104.0};
  constexpr double darken = 1.15;
  ColourTable table{};
  for (int i = 0; i < 256; ++i) {
    const double level = std::pow(i / 255.0, darken);
    table.red[i] = BYTE(std::lround(ceiling[0] * level));
    table.green[i] = BYTE(std::lround(ceiling[1] * level));
    table.blue[i] = BYTE(std::lround(ceiling[2] * level));
  }
  return table;
}

}  // namespace

double courseOnPicture(float latitude, float longitude, float course) {
  const double radians = course * pi / 180.0;
  const double ahead = aheadDegrees;
  const double east = std::sin(radians) * ahead / std::max(std::cos(latitude * pi / 180.0), 0.01);
  double x0, y0, x1, y1;
  if (!onPicture(latitude, longitude, x0, y0) ||
      !onPicture(latitude + std::cos(radians) * ahead, longitude + east, x1, y1))
    return course;
  const double dx = x1 - x0, dy = y1 - y0;
  if (!(std::hypot(dx, dy) > 0.0) || !std::isfinite(dx) || !std::isfinite(dy)) return course;
  return wrapDegrees(std::atan2(dx, -dy) * 180.0 / pi);
}

void offerCourse(float speedKmh, float course, DWORD now) {
  DrivingView& d = drivingView;
  if (!(speedKmh > steerSpeedKmh) || !(course >= 0.0f) || !(course < 360.0f)) return;
  const double angle = courseOnPicture(gpsFix.latitude, gpsFix.longitude, course) * pi / 180.0;
  double east = std::sin(angle), north = std::cos(angle);
  if (d.courseKnown) {
    // Averaged as directions, so 350 and 10 degrees meet at 0, not at 180.
    const double seconds = std::min(double(DWORD(now - d.courseTick)) / 1000.0, 10.0);
    const double weight = std::max(1.0 - std::exp(-seconds / courseSettleSeconds), 0.1);
    east = d.courseEast + weight * (east - d.courseEast);
    north = d.courseNorth + weight * (north - d.courseNorth);
    const double length = std::hypot(east, north);
    if (length < 1e-6) return;  // two opposite courses in a blink: keep the old one
    east /= length;
    north /= length;
  }
  d.courseEast = float(east);
  d.courseNorth = float(north);
  d.courseTick = now;
  const double filtered = wrapDegrees(std::atan2(east, north) * 180.0 / pi);
  if (!d.courseKnown || std::fabs(shortTurn(d.targetAngle, filtered)) > quietDegrees)
    d.targetAngle = float(filtered);
  d.courseKnown = 1;
}

void turnView(DWORD now) {
  DrivingView& d = drivingView;
  if (d.orientation != Orientation::CourseUp) {
    d.mapAngle = 0.0f;
    d.turnTickKnown = 0;
    return;
  }
  const double seconds =
      d.turnTickKnown ? double(std::min<DWORD>(now - d.turnTick, longestTurnStep)) / 1000.0 : 0.0;
  d.turnTick = now;
  d.turnTickKnown = 1;
  if (!d.courseKnown) return;
  const double most = turnDegreesPerSecond * seconds;
  const double step = std::clamp(shortTurn(d.mapAngle, d.targetAngle), -most, most);
  d.mapAngle = float(wrapDegrees(d.mapAngle + step));
}

void viewOrientation(HWND window, Orientation orientation) {
  drivingView.orientation = orientation;
  if (orientation == Orientation::NorthUp) drivingView.mapAngle = 0.0f;
  UpdateWindow(window);
}

void viewToggleOrientation(HWND window) {
  viewOrientation(
      window, drivingView.orientation == Orientation::NorthUp ? Orientation::CourseUp : Orientation::NorthUp);
}

void viewToggleNight(HWND window) {
  drivingView.night = drivingView.night ? 0 : 1;
  UpdateWindow(window);
}

void viewUnits(UnitSystem units) { drivingView.units = units; }

void viewNextUnits() {
  switch (drivingView.units) {
    case UnitSystem::Metric: drivingView.units = UnitSystem::Nautical; break;
    case UnitSystem::Nautical: drivingView.units = UnitSystem::Imperial; break;
    case UnitSystem::Imperial: drivingView.units = UnitSystem::Metric; break;
  }
}

const ColourTable& nightColours() {
  static const ColourTable table = makeNightColours();
  return table;
}
