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
  const PicturePlacement placement = placeNewPicture(owner, chosen, picture);
  if (placement.kind == PicturePlacement::Refused) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
    return false;
  }
  std::copy(std::begin(chosen), std::end(chosen), mapCanvas.picturePath);
  mapSet.sheets = 0;
  installLoadedMap(picture);
  applyPicturePlacement(placement);
  // What the window shows is the old picture now, whether or not the
  // platform marked it when the chooser closed.
  InvalidateRect(owner, nullptr, FALSE);
  return true;
}

bool loadCalibrationFile(LPCWSTR path) {
  FileImage file;
  // Eight short fields; a real file is a hundred bytes or so.
  constexpr DWORD calibrationLimit = 64 * 1024;
  if (!readWholeFile(path, file, calibrationLimit)) return false;
  return applyCalibrationText(reinterpret_cast<const char*>(file.data));
}

// Georeferenced maps at load time: where placement comes from, and the
// refusals that keep the previous map whole.
namespace {

// A two-point calibration file read into `into`.
CalibrationText readCalibrationFile(LPCWSTR path, MapCalibration& into) {
  FileImage file;
  // Eight short fields; a real file is a hundred bytes or so.
  constexpr DWORD calibrationLimit = 64 * 1024;
  if (!readWholeFile(path, file, calibrationLimit)) return CalibrationText::unusable;
  return readCalibrationText(reinterpret_cast<const char*>(file.data), into);
}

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

bool refuse(HWND owner, GeoreferenceRefusal why) {
  switch (why) {
    case GeoreferenceRefusal::UnusableCrs:
      MessageBoxW(owner, u"can't use the map's coordinate system", u"Error", MB_OK);
      break;
    case GeoreferenceRefusal::OffTheEarth:
      MessageBoxW(owner, u"can't place the map: its corners are not positions on the earth", u"Error", MB_OK);
      break;
    default: MessageBoxW(owner, u"can't invert the map's pixel transform", u"Error", MB_OK); break;
  }
  return false;
}

// The georeferenced form of a picture of this size, or null after the
// message saying why it is refused.
std::shared_ptr<const GeoreferencedMap> pictureMap(HWND owner, const std::string& crs, const double gt[6],
                                                   int width, int height) {
  auto map = std::make_shared<GeoreferencedMap>();
  const GeoreferenceRefusal why = makePictureMap(crs.c_str(), gt, width, height, *map);
  if (why == GeoreferenceRefusal::None) return map;
  refuse(owner, why);
  return nullptr;
}

// What the calibration chooser gave, shown to the user but not yet applied.
struct CalibrationChoice {
  enum Kind { Cancelled, Unreadable, TwoPoint, Georeferenced, Refused } kind = Cancelled;
  bool cutShort = false;  // TwoPoint from a file that ends before its eighth field
  MapCalibration calibration{};
  std::shared_ptr<const GeoreferencedMap> map;
};

// The chooser and the file it gives, for a picture of this size; every
// failure has shown its message.
CalibrationChoice chooseCalibration(HWND owner, int width, int height) {
  CalibrationChoice choice;
  if (!chooseFile(owner, u"(*.ndx)\0*.ndx\0(*.txt)\0*.txt\0(*.map)\0*.map\0", calibrationPath,
                  OFN_FILEMUSTEXIST | OFN_EXPLORER)) {
    MessageBoxW(owner, u"can't open ndx file", u"Error", MB_OK);
    return choice;
  }
  if (isOziCalibrationPath(calibrationPath)) {
    PictureGeoreference g{};
    choice.kind = CalibrationChoice::Refused;
    if (!readOziCalibration(calibrationPath, &g)) {
      MessageBoxW(owner, u"can't read ndx file", u"Error", MB_OK);
      return choice;
    }
    choice.map = pictureMap(owner, g.crs, g.geoTransform, width, height);
    if (choice.map) choice.kind = CalibrationChoice::Georeferenced;
    return choice;
  }
  choice.calibration = mapCalibration;
  const CalibrationText read = readCalibrationFile(calibrationPath, choice.calibration);
  if (read != CalibrationText::complete) MessageBoxW(owner, u"can't read ndx file", u"Error", MB_OK);
  // A file cut short still gives the fields it holds.
  choice.cutShort = read == CalibrationText::cutShort;
  choice.kind =
      read == CalibrationText::unusable ? CalibrationChoice::Unreadable : CalibrationChoice::TwoPoint;
  return choice;
}

int pictureSide(HBITMAP picture, bool width) {
  BITMAP info{};
  if (!picture || !GetObjectW(reinterpret_cast<HGDIOBJ>(picture), sizeof info, &info)) return 0;
  return width ? info.bmWidth : info.bmHeight;
}

}  // namespace

bool chooseCalibrationFile(HWND owner) {
  PicturePlacement placement;
  const CalibrationChoice choice = chooseCalibration(owner, mapCanvas.pictureWidth, mapCanvas.pictureHeight);
  placement.kind = choice.kind == CalibrationChoice::TwoPoint        ? PicturePlacement::TwoPoint
                   : choice.kind == CalibrationChoice::Georeferenced ? PicturePlacement::Georeferenced
                                                                     : PicturePlacement::Refused;
  placement.calibration = choice.calibration;
  placement.map = choice.map;
  applyPicturePlacement(placement);
  return placement.kind != PicturePlacement::Refused && !choice.cutShort;
}

PicturePlacement placeNewPicture(HWND owner, LPCWSTR path, HBITMAP picture) {
  PicturePlacement placement;
  const int width = pictureSide(picture, true), height = pictureSide(picture, false);
  PictureGeoreference g{};
  if (getPictureGeoreference(path, &g)) {
    std::string crs = g.crs;
    if (crs.empty() && width > 0 && height > 0 && cornersLookLikeDegrees(g.geoTransform, width, height))
      crs = "EPSG:4326";
    placement.map = pictureMap(owner, crs, g.geoTransform, width, height);
    if (placement.map) placement.kind = PicturePlacement::Georeferenced;
    return placement;
  }
  if (!g.unreadableFile.empty()) {
    const std::u16string text = u"can't read georeferencing file " + utf8ToUtf16(g.unreadableFile);
    MessageBoxW(owner, text.c_str(), u"Error", MB_OK);
    return placement;
  }
  const CalibrationChoice choice = chooseCalibration(owner, width, height);
  switch (choice.kind) {
    case CalibrationChoice::TwoPoint:
      placement.kind = PicturePlacement::TwoPoint;
      placement.calibration = choice.calibration;
      return placement;
    case CalibrationChoice::Georeferenced:
      placement.kind = PicturePlacement::Georeferenced;
      placement.map = choice.map;
      return placement;
    case CalibrationChoice::Cancelled:
    case CalibrationChoice::Unreadable:
      // A picture the two-point calibration was made for takes the one in
      // use, as the chooser always had it; a georeference belongs to its own
      // picture and is never handed on.
      if (calibratedByNdx(path) && !mapProjection.georeferenced) {
        placement.kind = PicturePlacement::KeepTwoPoint;
        return placement;
      }
      break;
    case CalibrationChoice::Refused: break;
  }
  MessageBoxW(owner, u"no georeferencing and no calibration: the map is not loaded", u"Error", MB_OK);
  return placement;
}

void applyPicturePlacement(const PicturePlacement& placement) {
  switch (placement.kind) {
    case PicturePlacement::Georeferenced: useGeoreferencedMap(placement.map); break;
    case PicturePlacement::TwoPoint:
      mapCalibration = placement.calibration;
      useTwoPointCalibration();
      break;
    default: break;
  }
}

bool isOziCalibrationPath(LPCWSTR path) { return endsWithNoCase(path, ".map"); }

namespace {

// The map set chooser's path, kept for the run like every chooser's.
WCHAR mapSetPath[260] = u"home.tif";

// Sheets placed by a two-point calibration beside them get its transform;
// a calibration that cannot be read leaves its sheet out, named.
void readSheetCalibrations(MapSheetFolder& found) {
  std::vector<MapSheetHeader> kept;
  for (MapSheetHeader& sheet : found.sheets) {
    if (!sheet.calibrationPath.empty()) {
      MapCalibration c{};
      if (readCalibrationFile(utf8ToUtf16(sheet.calibrationPath).c_str(), c) != CalibrationText::complete) {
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
