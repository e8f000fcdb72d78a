// The map's commands: the picture and calibration choosers, reading their
// files and the messages about them.
#include "map/map_commands.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/map_set.h"
#include "platform/georeference.h"
#include "platform/map_sheets.h"
#include "platform/utf8.h"

bool fileExists(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

namespace {

// The map choosers: false, after the message, when nothing was chosen.
bool chooseMap(HWND owner, LPCWSTR filter, WCHAR (&path)[260]) {
  if (chooseFile(owner, filter, path, OFN_FILEMUSTEXIST | OFN_EXPLORER)) return true;
  MessageBoxW(owner, u"can't open file", u"Error", MB_OK);
  return false;
}

}  // namespace

bool loadMapPicture(HWND owner) {
  // The path names the picture on the canvas, which a refused file must not
  // change: the clear commands reload from it.
  WCHAR chosen[260];
  std::copy(std::begin(mapCanvas.picturePath), std::end(mapCanvas.picturePath), chosen);
  if (!chooseMap(owner,
                 u"(*.bmp)\0*.bmp\0(*.png)\0*.png\0(*.jpg)\0*.jpg\0(*.tif)\0*.tif\0(*.tiff)\0*.tiff\0(*.kap)"
                 u"\0*.kap\0(*.mbtiles)\0*.mbtiles\0(*.gpkg)\0*.gpkg\0(*.vrt)\0*.vrt\0",
                 chosen))
    return false;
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
  mapSet.sheets = 0;
  installLoadedMap(picture);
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

namespace {

// The map set chooser's path, kept for the run like every chooser's.
WCHAR mapSetPath[260] = u"home.tif";

// Sheets placed by a two-point calibration beside them get its transform;
// a calibration that cannot be read leaves its sheet out, named.
void readSheetCalibrations(MapSheetFolder& found) {
  std::vector<MapSheetHeader> kept;
  for (MapSheetHeader& sheet : found.sheets) {
    if (!sheet.calibrationPath.empty()) {
      FileImage file;
      MapCalibration c{};
      constexpr DWORD calibrationLimit = 64 * 1024;
      if (!readWholeFile(utf8ToUtf16(sheet.calibrationPath).c_str(), file, calibrationLimit) ||
          readCalibrationText(reinterpret_cast<const char*>(file.data), c) != CalibrationText::complete) {
        found.unreadable.push_back(sheet.path);
        continue;
      }
      twoPointGeoTransform(c, sheet.geoTransform);
      sheet.crs = "EPSG:4326";
      sheet.georeferenced = true;
    }
    kept.push_back(std::move(sheet));
  }
  found.sheets = std::move(kept);
}

// One message for every sheet left out, naming the first few as they lie
// in the folder.
void reportSkippedSheets(HWND owner, const std::string& folder, std::vector<std::string> names) {
  if (names.empty()) return;
  for (std::string& name : names)
    if (name.rfind(folder + "/", 0) == 0) name.erase(0, folder.size() + 1);
  std::sort(names.begin(), names.end());
  constexpr size_t kNamed = 5;
  std::string text = "can't read " + std::to_string(names.size()) +
                     (names.size() == 1 ? " sheet" : " sheets") + " of the map set: ";
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  MessageBoxW(owner, utf8ToUtf16(text).c_str(), u"Map set", MB_OK);
}

}  // namespace

bool loadMapSet(HWND owner) {
  WCHAR chosen[260];
  std::copy(std::begin(mapSetPath), std::end(mapSetPath), chosen);
  if (!chooseMap(owner,
                 u"(*.tif)\0*.tif\0(*.tiff)\0*.tiff\0(*.kap)\0*.kap\0(*.mbtiles)\0*.mbtiles\0(*.gpkg)\0*."
                 u"gpkg\0(*.bmp)\0*.bmp\0(*.png)\0*.png\0(*.jpg)\0*.jpg\0(*.*)\0*.*\0",
                 chosen))
    return false;
  std::copy(std::begin(chosen), std::end(chosen), mapSetPath);
  std::u16string folder(chosen);
  const size_t slash = folder.find_last_of(u'/');
  folder = slash == std::u16string::npos ? u"." : slash == 0 ? u"/" : folder.substr(0, slash);
  MapSheetFolder found;
  if (!findMapSheets(folder.c_str(), found)) {
    MessageBoxW(owner, u"can't read the map set's folder", u"Error", MB_OK);
    return false;
  }
  readSheetCalibrations(found);
  // The grid is the most detailed sheet's under the fix, when there is one.
  const double fix[2] = {double(gpsFix.longitude), double(gpsFix.latitude)};
  MapSetPlan plan;
  const MapSetOutcome outcome = planMapSet(found.sheets, gpsFix.hasFix ? fix : nullptr, plan);
  if (outcome != MapSetOutcome::Ready) {
    MessageBoxW(owner,
                outcome == MapSetOutcome::TooLarge
                    ? u"the map set is too large to show as one map"
                    : u"no georeferenced map in this folder: the map set is not loaded",
                u"Error", MB_OK);
    return false;
  }
  HBITMAP picture = createMapSetBitmap(plan.grid, plan.sheets);
  if (!picture) {
    MessageBoxW(owner, u"can't read the map set", u"Error", MB_OK);
    return false;
  }
  mapSet.sheets = int(plan.sheets.size());
  mapSet.grid = plan.grid;
  installLoadedMap(picture);
  useGeoreferencedMap(plan.placement);
  mapCanvas.pictureWidth = plan.grid.width;
  mapCanvas.pictureHeight = plan.grid.height;
  // Until a fix comes, the view shows where the grid was chosen.
  viewState.centerX = int32_t(std::clamp(plan.focusColumn, 0.0, double(plan.grid.width)));
  viewState.centerY = int32_t(std::clamp(plan.focusRow, 0.0, double(plan.grid.height)));
  InvalidateRect(owner, nullptr, FALSE);
  std::vector<std::string> skipped = std::move(found.unreadable);
  skipped.insert(skipped.end(), plan.unplaceable.begin(), plan.unplaceable.end());
  reportSkippedSheets(owner, utf16ToUtf8(folder), std::move(skipped));
  return true;
}
