// The map's commands: the picture and calibration choosers, reading their
// files and the messages about them.
#include "map/map_commands.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/dialogs.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "platform/georeference.h"

bool fileExists(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool loadMapPicture(HWND owner) {
  // The path names the picture on the canvas, which a refused file must not
  // change: the clear commands reload from it.
  WCHAR chosen[260];
  std::copy(std::begin(mapCanvas.picturePath), std::end(mapCanvas.picturePath), chosen);
  if (!chooseFile(owner,
                  u"(*.bmp)\0*.bmp\0(*.png)\0*.png\0(*.jpg)\0*.jpg\0(*.tif)\0*.tif\0(*.tiff)\0*.tiff\0(*.kap)"
                  u"\0*.kap\0(*.mbtiles)\0*.mbtiles\0(*.gpkg)\0*.gpkg\0(*.vrt)\0*.vrt\0",
                  chosen, OFN_FILEMUSTEXIST | OFN_EXPLORER)) {
    MessageBoxW(owner, u"can't open file", u"Error", MB_OK);
    return false;
  }
  // Load before discarding anything: a file that is no picture leaves the
  // old canvas, its flags and its calibration as they were.
  HBITMAP picture = fileExists(chosen) ? SHLoadDIBitmap(chosen) : nullptr;
  if (!picture) {
    if (pictureHoldsOnlyVectors(chosen))
      MessageBoxW(owner, u"vector tiles: only raster maps can be shown", u"Error", MB_OK);
    else
      MessageBoxW(owner, u"can't read file", u"Error", MB_OK);
    return false;
  }
  PicturePlacement placement = placeNewPicture(owner, chosen, picture);
  if (placement.kind == PicturePlacement::Refused) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
    return false;
  }
  std::copy(std::begin(chosen), std::end(chosen), mapCanvas.picturePath);
  mapCanvas.canvasFromShapes = 0;
  mapCanvas.canvasFromTerrain = 0;
  mapCanvas.mapLoaded = 1;
  freeCanvasBitmap(mapCanvas.backupDc, mapCanvas.backupBitmap);
  installPicture(picture);
  // What the window shows is the old picture now, whether or not the
  // platform marked it when the chooser closed.
  InvalidateRect(owner, nullptr, FALSE);
  finishPicturePlacement(owner, placement);
  return true;
}

bool loadCalibrationFile(LPCWSTR path) {
  FileImage file;
  // Eight short fields; a real file is a hundred bytes or so.
  constexpr DWORD calibrationLimit = 64 * 1024;
  if (!readWholeFile(path, file, calibrationLimit)) return false;
  return applyCalibrationText(reinterpret_cast<const char*>(file.data));
}

bool chooseCalibrationFile(HWND owner) {
  if (!chooseFile(owner, u"(*.ndx)\0*.ndx\0(*.txt)\0*.txt\0(*.map)\0*.map\0", calibrationPath,
                  OFN_FILEMUSTEXIST | OFN_EXPLORER)) {
    MessageBoxW(owner, u"can't open ndx file", u"Error", MB_OK);
    return false;
  }
  if (isOziCalibrationPath(calibrationPath)) return chooseOziCalibration(owner, calibrationPath);
  if (!loadCalibrationFile(calibrationPath)) {
    MessageBoxW(owner, u"can't read ndx file", u"Error", MB_OK);
    return false;
  }
  return true;
}

// Georeferenced maps at load time: where placement comes from, and the
// refusals that keep the previous map whole.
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
