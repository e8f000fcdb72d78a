// The two-point calibration: the ndx text, the projection and the per-fix step.
#include "map/calibration.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/fix_detail.h"
#include "core/gps_fix.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/view_state.h"
#include "logs/autolog.h"
#include "logs/recording.h"
#include "map/map_projection.h"
#include "map/two_point.h"

namespace {

// Truncation toward zero, saturating: a degenerate or absurd result must land
// off the map, not in undefined behaviour.
int32_t truncateToInt32(double v) {
  if (std::isnan(v)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// The numbers in an ndx file use a point whatever the user's locale says.
double atofC(const char* text) {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(text, nullptr, cLocale);
}

int32_t atoiC(const char* text) { return int32_t(std::strtol(text, nullptr, 10)); }

// Splits like strtok with "," (runs of commas merge), copying each field
// into a 20-byte work buffer; longer fields are cut to 19 characters.
struct FieldReader {
  const char* next;
  char field[20];
  bool take() {
    while (*next == ',') ++next;
    if (*next == '\0') return false;
    size_t n = 0;
    while (next[n] != '\0' && next[n] != ',') ++n;
    size_t kept = n < sizeof field - 1 ? n : sizeof field - 1;
    std::memcpy(field, next, kept);
    field[kept] = '\0';
    next += n;
    return true;
  }
};

bool usable(const MapCalibration& c) {
  return std::isfinite(c.lat1) && std::isfinite(c.lon1) && std::isfinite(c.lat2) && std::isfinite(c.lon2) &&
         c.lat1 != c.lat2 && c.lon1 != c.lon2;
}

}  // namespace

MapPoint projectToMap(float latitude, float longitude) {
  if (mapProjection.georeferenced)
    return projectGeoreferenced(*mapProjection.georeferenced, latitude, longitude);
  const MapCalibration& c = mapCalibration;
  const PixelSpans spans = wrappedPixelSpans(c);
  double y = mapRow(c, spans.y, double(latitude));
  double x = mapColumn(c, spans.x, double(longitude));
  return {truncateToInt32(x), truncateToInt32(y)};
}

bool isOnMap(int32_t x, int32_t y) {
  return x >= 0 && x <= mapCanvas.pictureWidth && y >= 0 && y <= mapCanvas.pictureHeight;
}

int placeFix(float latitude, float longitude) {
  // The recorded track takes every fix, on the map or off it.
  recordTrackFix(fixDetail);
  MapPoint p = projectToMap(latitude, longitude);
  if (!isOnMap(p.x, p.y)) return 1;
  viewState.centerX = p.x;
  viewState.centerY = p.y;
  return recordFix(latitude, longitude, gpsFix.timeText);
}

CalibrationText readCalibrationText(const char* text, MapCalibration& out) {
  // Fields land one by one in a copy; a calibration that would divide by zero
  // (or holds no real number) is refused whole.
  MapCalibration c = out;
  FieldReader reader{text, {}};
  int32_t* const ints[] = {&c.px1, &c.py1, nullptr, nullptr, &c.px2, &c.py2, nullptr, nullptr};
  double* const doubles[] = {nullptr, nullptr, &c.lon1, &c.lat1, nullptr, nullptr, &c.lon2, &c.lat2};
  bool complete = true;
  for (int k = 0; k < 8; ++k) {
    if (!reader.take()) {
      complete = false;
      break;
    }
    if (ints[k]) {
      *ints[k] = atoiC(reader.field);
    } else {
      *doubles[k] = atofC(reader.field);
    }
  }
  if (!usable(c)) return CalibrationText::unusable;
  out = c;
  return complete ? CalibrationText::complete : CalibrationText::cutShort;
}

bool applyCalibrationText(const char* text) {
  const CalibrationText read = readCalibrationText(text, mapCalibration);
  if (read == CalibrationText::unusable) return false;
  useTwoPointCalibration();
  return read == CalibrationText::complete;
}

bool canvasToLonLat(double x, double y, double& latitude, double& longitude) {
  double lat, lon;
  if (mapProjection.georeferenced) {
    if (!pictureToLonLat(*mapProjection.georeferenced, x, y, lon, lat)) return false;
  } else {
    const MapCalibration& c = mapCalibration;
    const PixelSpans spans = wrappedPixelSpans(c);
    if (spans.x == 0 || spans.y == 0) return false;
    lon = (x - c.px1) * (c.lon2 - c.lon1) / spans.x + c.lon1;
    lat = (y - c.py1) * (c.lat2 - c.lat1) / spans.y + c.lat1;
  }
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0) return false;
  // Longitudes past the antimeridian come back into -180..180.
  lon = std::remainder(lon, 360.0);
  latitude = lat;
  longitude = lon;
  return true;
}
