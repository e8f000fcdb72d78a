// The map view's scale for the real window's scale bar.
#include "map/view_status.h"

#include <cmath>

#include "core/driving_view.h"
#include "core/map_canvas.h"
#include "core/view_state.h"
#include "map/map_projection.h"
#include "map/two_point.h"
#include "map/view.h"

namespace {

constexpr double metresPerDegree = 111319.49;  // along the equator, WGS 84
constexpr double pi = 3.14159265358979323846;

}  // namespace

double metresPerScreenPixel(const MapCalibration& c, int32_t centerY, float zoom) {
  if (c.px1 == c.px2 || !(zoom > 0.0f)) return 0.0;
  double degreesAcross = std::fabs((c.lon2 - c.lon1) / double(c.px2 - c.px1));
  double latitude =
      c.py1 == c.py2 ? c.lat1 : c.lat1 + (centerY - c.py1) * (c.lat2 - c.lat1) / (c.py2 - c.py1);
  if (!std::isfinite(latitude) || std::fabs(latitude) > 90.0) latitude = (c.lat1 + c.lat2) / 2.0;
  double metres = degreesAcross * metresPerDegree * std::cos(latitude * pi / 180.0) * double(zoom);
  return std::isfinite(metres) && metres > 0.0 ? metres : 0.0;
}

namespace {

// Metres across a degree of latitude and of longitude at a latitude, on the
// WGS 84 ellipsoid.
void ellipsoidMetresPerDegree(double latitude, double& alongMeridian, double& alongParallel) {
  constexpr double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2.0 - f);
  const double s = std::sin(latitude * pi / 180.0);
  const double w = 1.0 - e2 * s * s;
  alongMeridian = a * (1.0 - e2) / (w * std::sqrt(w)) * pi / 180.0;
  alongParallel = a / std::sqrt(w) * std::cos(latitude * pi / 180.0) * pi / 180.0;
}

// The georeferenced map's own answer at canvas point (column, row): where a
// metre north and a metre east go, and the ground metres across a screen
// pixel along the screen's x axis.
void georeferencedScale(const GeoreferencedMap& map, double column, double row, float zoom, ViewStatus& out) {
  double lon, lat;
  if (!(zoom > 0.0f) || !pictureToLonLat(map, column, row, lon, lat) || !(std::fabs(lat) < 89.9)) return;
  double meridian, parallel;
  ellipsoidMetresPerDegree(lat, meridian, parallel);
  double c0, r0, cn, rn, ce, re;
  if (!lonLatToPicture(map, lon, lat, c0, r0) || !lonLatToPicture(map, lon, lat + 1.0 / meridian, cn, rn) ||
      !lonLatToPicture(map, lon + 1.0 / parallel, lat, ce, re))
    return;
  // Canvas pixels per metre, then screen pixels: `zoom` canvas pixels make one.
  const double nx = (cn - c0) / zoom, ny = (rn - r0) / zoom, ex = (ce - c0) / zoom, ey = (re - r0) / zoom;
  // A screen pixel along x in metres east and north: the inverse of the
  // two directions, applied to (1, 0).
  const double det = ex * ny - nx * ey;
  if (!std::isfinite(det) || det == 0.0) return;
  const double east = ny / det, north = -ey / det;
  const double metres = std::hypot(east, north);
  if (!std::isfinite(metres) || metres <= 0.0) return;
  out.metresPerPixel = metres;
  out.northX = nx, out.northY = ny;
  out.eastX = ex, out.eastY = ey;
}

}  // namespace

namespace {

// Where north and east go on the screen, and the scale, as the map lies.
void placementScale(ViewStatus& status) {
  if (mapProjection.georeferenced) {
    georeferencedScale(*mapProjection.georeferenced, double(viewState.centerX) + 0.5,
                       double(viewState.centerY) + 0.5, viewState.zoom, status);
    return;
  }
  const MapCalibration& c = mapCalibration;
  status.metresPerPixel = metresPerScreenPixel(c, viewState.centerY, viewState.zoom);
  // North and east along the picture's axes, each the way and at the scale
  // its control points give.
  const double latitude =
      c.py1 == c.py2 ? c.lat1 : latitudeAt(c, double(int64_t(c.py2) - c.py1), viewState.centerY);
  double meridian, parallel;
  ellipsoidMetresPerDegree(std::isfinite(latitude) && std::fabs(latitude) < 89.9 ? latitude : 0.0, meridian,
                           parallel);
  const double north = double(int64_t(c.py2) - c.py1) / (c.lat2 - c.lat1) / meridian / viewState.zoom;
  const double east = double(int64_t(c.px2) - c.px1) / (c.lon2 - c.lon1) / parallel / viewState.zoom;
  if (std::isfinite(north) && std::isfinite(east) && north != 0.0 && east != 0.0) {
    status.northY = north;
    status.eastX = east;
  }
}

}  // namespace

ViewStatus currentViewStatus() {
  ViewStatus status;
  status.mapShown = mapCanvas.mapLoaded != 0;
  status.night = drivingView.night != 0;
  status.units = drivingView.units;
  if (!status.mapShown) return status;
  const POINT anchor = markerAnchor();
  status.markerX = anchor.x;
  status.markerY = anchor.y;
  placementScale(status);
  // Course up turns the canvas's directions on the screen.
  for (auto [x, y] : {std::pair{&status.northX, &status.northY}, {&status.eastX, &status.eastY}}) {
    const ScreenPosition turned = canvasStepOnScreen(*x, *y);
    *x = turned.x;
    *y = turned.y;
  }
  return status;
}
