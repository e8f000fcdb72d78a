// The map's commands: loading a picture and its calibration.
#pragma once

#include <memory>

#include "core/map_calibration.h"
#include "map/map_projection.h"
#include "platform/platform.h"

// "Load": the picture chooser, then the calibration chooser.
bool loadMapPicture(HWND owner);
// "Load map set": the chooser picks any file of a folder; every georeferenced
// sheet in it and its sub-folders becomes one map.
bool loadMapSet(HWND owner);
bool fileExists(LPCWSTR path);
bool chooseCalibrationFile(HWND owner);
// Reads an ndx file into mapCalibration; as applyCalibrationText.
bool loadCalibrationFile(LPCWSTR path);

// How a newly loaded picture is placed: its own georeferencing, an
// OziExplorer calibration or a two-point calibration file; or, as the
// calibration chooser has always done for a picture the two-point
// calibration was made for, the two-point calibration in use. Decided before
// the picture is shown, so the picture and its placement change together or
// (Refused, after its messages) not at all.
struct PicturePlacement {
  enum Kind { Georeferenced, TwoPoint, KeepTwoPoint, Refused } kind = Refused;
  MapCalibration calibration{};
  std::shared_ptr<const GeoreferencedMap> map;
};
PicturePlacement placeNewPicture(HWND owner, LPCWSTR picturePath, HBITMAP picture);
void applyPicturePlacement(const PicturePlacement& placement);

// An OziExplorer .map picked in the calibration chooser.
bool isOziCalibrationPath(LPCWSTR path);
