// The georeferenced map form: a conversion from WGS 84 to the picture's system, then
// the inverse of its affine pixel transform.
#include "map/map_projection.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/program_state.h"
#include "core/view_state.h"
#include "platform/georeference.h"

// The one projection state that mapCentreLonLat reads and that useTwoPointCalibration and
// useGeoreferencedMap set; a state reset empties it back to the two-point form.
MapProjection mapProjection;

namespace {

void resetMapProjection() { mapProjection = MapProjection{}; }

// The bool only forces the registration to run during static initialisation.
[[maybe_unused]] const bool resetRegistered = registerStateReset(resetMapProjection);

}  // namespace

namespace {

// A saturating floor: NaN gives INT32_MIN, which is also projectGeoreferenced's failure value, so
// it lands off the map; -0.5 gives -1 and 3e9 gives INT32_MAX.
int32_t floorToInt32(double v) {
  if (std::isnan(v)) return INT32_MIN;
  v = std::floor(v);
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

LonLatConversion::LonLatConversion() = default;

LonLatConversion::~LonLatConversion() { closeLonLatConversion(transform); }

LonLatConversion::LonLatConversion(LonLatConversion&& other) noexcept
    : transform(std::exchange(other.transform, nullptr)) {}

LonLatConversion& LonLatConversion::operator=(LonLatConversion&& other) noexcept {
  // The self-move guard matters: without it the handle would be closed and then taken back.
  if (this != &other) {
    closeLonLatConversion(transform);
    transform = std::exchange(other.transform, nullptr);
  }
  return *this;
}

// A failed open keeps whatever conversion was already held; only a successful one closes the old
// handle and replaces it.
bool LonLatConversion::open(const char* crs) {
  void* opened = openLonLatConversion(crs);
  if (!opened) return false;
  closeLonLatConversion(transform);
  transform = opened;
  return true;
}

bool LonLatConversion::toCrs(double& x, double& y) const {
  return transform && convertLonLat(transform, true, &x, &y);
}

bool LonLatConversion::toLonLat(double& x, double& y) const {
  return transform && convertLonLat(transform, false, &x, &y);
}

// The transform is inverted before the system is opened, and out is written only after both
// succeed, so a refusal leaves it as it was; the conversion is moved because the type cannot be
// copied.
GeoreferenceRefusal makeGeoreferencedMap(const char* crs, const double gt[6], GeoreferencedMap& out) {
  double inverse[6];
  if (!invertGeoTransform(gt, inverse)) return GeoreferenceRefusal::NotInvertible;
  LonLatConversion conversion;
  if (!conversion.open(crs)) return GeoreferenceRefusal::UnusableCrs;
  out.crs = std::move(conversion);
  for (int k = 0; k < 6; ++k) {
    out.geoTransform[k] = gt[k];
    out.inverse[k] = inverse[k];
  }
  return GeoreferenceRefusal::None;
}

bool cornersLookLikeDegrees(const double gt[6], double width, double height) {
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks the right edge and bit 1 the bottom, so corner 3 is (width, height).
    const double col = (corner & 1) ? width : 0, row = (corner & 2) ? height : 0;
    const double x = gt[0] + col * gt[1] + row * gt[2], y = gt[3] + col * gt[4] + row * gt[5];
    // The negated test also refuses NaN corners.
    if (!(std::fabs(x) <= 360.0 && std::fabs(y) <= 90.0)) return false;
  }
  return true;
}

bool invertGeoTransform(const double gt[6], double inverse[6]) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(gt[k])) return false;
  double det = gt[1] * gt[5] - gt[2] * gt[4];
  double scale = std::fabs(gt[1] * gt[5]) + std::fabs(gt[2] * gt[4]);
  // The determinant is judged against the size of its own terms, not an absolute floor, so
  // degree-sized pixels pass: gt1 = 1e-5 and gt5 = -1e-5 give det = -1e-10 and scale = 1e-10. The
  // 1/det test refuses determinants too small to divide by.
  if (!(std::fabs(det) > 1e-12 * scale) || !std::isfinite(1.0 / det)) return false;
  // x - gt0 = a*col + b*row, y - gt3 = c*col + d*row, solved for col and row.
  double a = gt[1], b = gt[2], c = gt[4], d = gt[5];
  inverse[1] = d / det;
  inverse[2] = -b / det;
  inverse[4] = -c / det;
  inverse[5] = a / det;
  // The offsets expand column = inverse1*(x - gt0) + inverse2*(y - gt3); lonLatToPicture subtracts
  // the origin itself and does not read inverse[0] or inverse[3].
  inverse[0] = -gt[0] * inverse[1] - gt[3] * inverse[2];
  inverse[3] = -gt[0] * inverse[4] - gt[3] * inverse[5];
  return true;
}

GeoreferenceRefusal makePictureMap(const char* crs, const double geoTransform[6], int width, int height,
                                   GeoreferencedMap& out) {
  // It builds into a local, so out is replaced only when all four corners pass.
  GeoreferencedMap map;
  GeoreferenceRefusal why = makeGeoreferencedMap(crs, geoTransform, map);
  if (why != GeoreferenceRefusal::None) return why;
  for (int corner = 0; corner < 4; ++corner) {
    double lon, lat;
    if (!pictureToLonLat(map, (corner & 1) ? width : 0, (corner & 2) ? height : 0, lon, lat) ||
        !(std::fabs(lat) <= 90.0 && std::fabs(lon) <= 360.0))
      return GeoreferenceRefusal::OffTheEarth;
  }
  out = std::move(map);
  return GeoreferenceRefusal::None;
}

bool lonLatToPicture(const GeoreferencedMap& map, double lon, double lat, double& column, double& row) {
  double x = lon, y = lat;
  if (!map.crs.toCrs(x, y)) return false;
  // Relative to the origin first: projected coordinates run to millions and
  // the pixel must keep its fraction.
  x -= map.geoTransform[0];
  y -= map.geoTransform[3];
  column = map.inverse[1] * x + map.inverse[2] * y;
  row = map.inverse[4] * x + map.inverse[5] * y;
  // A conversion can return huge or non-finite values, and these are refused rather than passed on
  // as pixels.
  return std::isfinite(column) && std::isfinite(row);
}

bool pictureToLonLat(const GeoreferencedMap& map, double column, double row, double& lon, double& lat) {
  const double* gt = map.geoTransform;
  double x = gt[0] + column * gt[1] + row * gt[2];
  double y = gt[3] + column * gt[4] + row * gt[5];
  // No bounds check here; makePictureMap applies its own.
  if (!map.crs.toLonLat(x, y)) return false;
  lon = x;
  lat = y;
  return true;
}

// Only this holder is released; any other shared_ptr keeps the map alive.
void useTwoPointCalibration() { mapProjection.georeferenced.reset(); }

void useGeoreferencedMap(std::shared_ptr<const GeoreferencedMap> map) {
  mapProjection.georeferenced = std::move(map);
}

// The arguments come latitude first, unlike lonLatToPicture.
MapPoint projectGeoreferenced(const GeoreferencedMap& map, double lat, double lon) {
  double column, row;
  if (!lonLatToPicture(map, lon, lat, column, row)) return {INT32_MIN, INT32_MIN};
  return {floorToInt32(column), floorToInt32(row)};
}

bool mapCentreLonLat(float& latitude, float& longitude) {
  // On a two-point map it returns true and leaves both outputs as given. On a georeferenced map,
  // centre (100, 200) is looked up at (100.5, 200.5), and the outputs are written only on success.
  if (!mapProjection.georeferenced) return true;
  double lon, lat;
  if (!pictureToLonLat(*mapProjection.georeferenced, double(viewState.centerX) + 0.5,
                       double(viewState.centerY) + 0.5, lon, lat))
    return false;
  latitude = float(lat);
  longitude = float(lon);
  return true;
}
