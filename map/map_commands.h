// The map's commands: loading a picture and its calibration.
#pragma once

#include "platform/platform.h"

// "Load": the picture chooser, then the calibration chooser.
bool loadMapPicture(HWND owner);
bool fileExists(LPCWSTR path);
bool chooseCalibrationFile(HWND owner);
// Reads an ndx file into mapCalibration; as applyCalibrationText.
bool loadCalibrationFile(LPCWSTR path);
