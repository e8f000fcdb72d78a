#include "nav/geodesy.h"

#include <cmath>

#include "platform/geodesic.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double meanRadius = 6371008.8;  // metres; only steers the iteration
constexpr double closeEnough = 1e-4;      // metres along the leg

double normalised(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d >= 360.0 ? 0.0 : d + 0.0;
}

}  // namespace

bool distanceAndBearing(double lat1, double lon1, double lat2, double lon2, double& distance,
                        double& bearing) {
  double s = 0, azimuth = 0;
  if (!geodesicInverse(lat1, lon1, lat2, lon2, &s, &azimuth, nullptr)) return false;
  distance = s;
  bearing = normalised(azimuth);
  return true;
}

// The foot of the perpendicular is found by walking along the leg's geodesic:
// at each foot guess the sphere's right triangle says how far on the true
// foot lies, the ellipsoid's direct problem takes the step, and the steps
// shrink quadratically (Baselga and Martinez-Llario, 2017).
bool crossTrack(double startLat, double startLon, double endLat, double endLon, double lat, double lon,
                CrossTrack& out) {
  double legLength = 0, heading = 0;
  if (!geodesicInverse(startLat, startLon, endLat, endLon, &legLength, &heading, nullptr) || legLength <= 0)
    return false;
  double footLat = startLat, footLon = startLon, along = 0;
  double distance = 0, towards = 0;
  for (int i = 0; i < 30; ++i) {
    if (!geodesicInverse(footLat, footLon, lat, lon, &distance, &towards, nullptr)) return false;
    double angle = (towards - heading) * pi / 180.0;
    double sigma = distance / meanRadius;
    double step = meanRadius * std::atan2(std::sin(sigma) * std::cos(angle), std::cos(sigma));
    if (std::fabs(step) < closeEnough) break;
    double nextHeading = heading;
    if (!geodesicDirect(footLat, footLon, heading, step, &footLat, &footLon, &nextHeading)) return false;
    heading = nextHeading;
    along += step;
  }
  double side = std::sin((towards - heading) * pi / 180.0);
  out.xte = side < 0 ? -distance : distance;
  out.along = along;
  return true;
}
