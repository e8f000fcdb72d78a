// The map's commands: loading a picture and its calibration.
#pragma once

#include <memory>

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
// OziExplorer calibration, or the two-point calibration file.
struct PicturePlacement {
  enum Kind { Georeferenced, AskForCalibration, Calibrated, Refused } kind = AskForCalibration;
  std::shared_ptr<const GeoreferencedMap> map;
};

// Runs before the new picture replaces the old one: a refusal has shown its
// message and left map, calibration and canvas as they were.
PicturePlacement placeNewPicture(HWND owner, LPCWSTR picturePath, HBITMAP picture);
// Runs once the new picture is in place.
void finishPicturePlacement(HWND owner, const PicturePlacement& placement);

// An OziExplorer .map picked in the calibration chooser.
bool isOziCalibrationPath(LPCWSTR path);
bool chooseOziCalibration(HWND owner, LPCWSTR path);
