// Georeferenced maps at load time: where placement comes from, and the
// refusals that keep the previous map whole.
#include "map/map_georeference.h"

#include <cmath>
#include <string>

#include "map/calibration.h"
#include "map/map_calibration.h"
#include "platform/georeference.h"

namespace {

bool endsWithNoCase(LPCWSTR path, const char* tail) {
  std::u16string p(path ? path : u"");
  size_t n = std::char_traits<char>::length(tail);
  if (p.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = p[p.size() - n + i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != char16_t(tail[i])) return false;
  }
  return true;
}

// Pictures the two-point calibration was made for: without georeferencing
// they keep the calibration chooser's old way (shown after the picture is in
// place, a cancel keeps the previous calibration).
bool calibratedByNdx(LPCWSTR path) {
  return endsWithNoCase(path, ".bmp") || endsWithNoCase(path, ".png") || endsWithNoCase(path, ".jpg") ||
         endsWithNoCase(path, ".jpeg");
}

// A world file often comes without a .prj; when every corner of the picture
// lies within longitude and latitude bounds it is taken as WGS 84 degrees.
bool looksGeographic(const PICTUREGEOREFERENCE& g, HBITMAP picture) {
  BITMAP info{};
  if (!picture || !GetObjectW(reinterpret_cast<HGDIOBJ>(picture), sizeof info, &info)) return false;
  const double* t = g.geoTransform;
  for (int corner = 0; corner < 4; ++corner) {
    double col = (corner & 1) ? info.bmWidth : 0, row = (corner & 2) ? info.bmHeight : 0;
    double x = t[0] + col * t[1] + row * t[2], y = t[3] + col * t[4] + row * t[5];
    if (!(std::fabs(x) <= 360.0 && std::fabs(y) <= 90.0)) return false;
  }
  return true;
}

bool refuse(HWND owner, GeoreferenceRefusal why) {
  if (why == GeoreferenceRefusal::UnusableCrs)
    MessageBoxW(owner, u"can't use the map's coordinate system", u"Error", MB_OK);
  else
    MessageBoxW(owner, u"can't invert the map's pixel transform", u"Error", MB_OK);
  return false;
}

}  // namespace

PicturePlacement placeNewPicture(HWND owner, LPCWSTR path, HBITMAP picture) {
  PicturePlacement placement;
  PICTUREGEOREFERENCE g{};
  if (SHGetPictureGeoreference(path, &g)) {
    std::string crs = g.crs;
    if (crs.empty() && looksGeographic(g, picture)) crs = "EPSG:4326";
    auto map = std::make_shared<GeoreferencedMap>();
    GeoreferenceRefusal why = makeGeoreferencedMap(crs.c_str(), g.geoTransform, *map);
    if (why != GeoreferenceRefusal::None) {
      refuse(owner, why);
      placement.kind = PicturePlacement::Refused;
      return placement;
    }
    placement.kind = PicturePlacement::Georeferenced;
    placement.map = std::move(map);
    return placement;
  }
  if (calibratedByNdx(path)) return placement;
  // A picture of another format has no old way: it is placed before it is
  // shown, or refused.
  const MapCalibration oldCalibration = mapCalibration;
  const MapProjection oldProjection = mapProjection;
  if (!chooseCalibrationFile(owner)) {
    mapCalibration = oldCalibration;
    mapProjection = oldProjection;
    MessageBoxW(owner, u"no georeferencing and no calibration: the map is not loaded", u"Error", MB_OK);
    placement.kind = PicturePlacement::Refused;
    return placement;
  }
  placement.kind = PicturePlacement::Calibrated;
  return placement;
}

void finishPicturePlacement(HWND owner, const PicturePlacement& placement) {
  if (placement.kind == PicturePlacement::Georeferenced) useGeoreferencedMap(placement.map);
  if (placement.kind == PicturePlacement::AskForCalibration) chooseCalibrationFile(owner);
}

bool isOziCalibrationPath(LPCWSTR path) { return endsWithNoCase(path, ".map"); }

bool chooseOziCalibration(HWND owner, LPCWSTR path) {
  PICTUREGEOREFERENCE g{};
  if (!SHReadOziCalibration(path, &g)) {
    MessageBoxW(owner, u"can't read ndx file", u"Error", MB_OK);
    return false;
  }
  auto map = std::make_shared<GeoreferencedMap>();
  GeoreferenceRefusal why = makeGeoreferencedMap(g.crs.c_str(), g.geoTransform, *map);
  if (why != GeoreferenceRefusal::None) return refuse(owner, why);
  useGeoreferencedMap(std::move(map));
  return true;
}
