// The map's commands: the picture and calibration choosers, reading their
// files and the messages about them.
#include "map/map_commands.h"

#include <algorithm>
#include <iterator>

#include "core/dialogs.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "map/calibration.h"
#include "map/canvas.h"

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
  if (!chooseFile(owner, u"(*.bmp)\0*.bmp\0(*.png)\0*.png\0(*.jpg)\0*.jpg\0", chosen,
                  OFN_FILEMUSTEXIST | OFN_EXPLORER)) {
    MessageBoxW(owner, u"can't open file", u"Error", MB_OK);
    return false;
  }
  // Load before discarding anything: a file that is no picture leaves the
  // old canvas, its flags and its calibration as they were.
  HBITMAP picture = fileExists(chosen) ? SHLoadDIBitmap(chosen) : nullptr;
  if (!picture) {
    MessageBoxW(owner, u"can't read file", u"Error", MB_OK);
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
  chooseCalibrationFile(owner);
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
  if (!chooseFile(owner, u"(*.ndx)\0*.ndx\0(*.txt)\0*.txt\0", calibrationPath,
                  OFN_FILEMUSTEXIST | OFN_EXPLORER)) {
    MessageBoxW(owner, u"can't open ndx file", u"Error", MB_OK);
    return false;
  }
  if (!loadCalibrationFile(calibrationPath)) {
    MessageBoxW(owner, u"can't read ndx file", u"Error", MB_OK);
    return false;
  }
  return true;
}
