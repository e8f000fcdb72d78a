// The map view's scale for the real window's scale bar.
#include "map/view_status.h"

#include <cmath>

#include "core/driving_view.h"
#include "core/map_canvas.h"
#include "core/view_state.h"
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

ViewStatus currentViewStatus() {
  ViewStatus status;
  status.mapShown = mapCanvas.mapLoaded != 0;
  if (status.mapShown) {
    status.metresPerPixel = metresPerScreenPixel(mapCalibration, viewState.centerY, viewState.zoom);
    const POINT anchor = markerAnchor();
    status.markerX = anchor.x;
    status.markerY = anchor.y;
    status.mapAngle = drivingView.mapAngle;
  }
  status.night = drivingView.night != 0;
  status.units = drivingView.units;
  return status;
}
