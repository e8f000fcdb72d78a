// Placeholders until the moving map lands; delete this file when it does.
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/map_calibration.h"
#include "map/map_canvas.h"
#include "map/panning.h"
#include "map/view.h"
#include "map/view_state.h"

// Each of these shared state objects is defined here with its default value.
MapCalibration mapCalibration;
WCHAR calibrationPath[260] = u"home.ndx";
MapCanvas mapCanvas;
ViewState viewState;
// projectToMap always returns (0, 0) and isOnMap always returns false, so centreOnPosition never
// moves the view with these definitions.
MapPoint projectToMap(float, float) { return {0, 0}; }
bool isOnMap(int32_t, int32_t) { return false; }
// placeFix always returns 1.
int placeFix(float, float) { return 1; }
bool chooseCalibrationFile(HWND) { return false; }
bool loadCalibrationFile(LPCWSTR) { return false; }
bool loadMapPicture(HWND) { return false; }
bool fileExists(LPCWSTR) { return false; }
void restoreCanvas(HWND) {}
// Calling BeginPaint and EndPaint validates the update region, so the window is not asked to paint
// again and again.
void paintView(HWND window) {
  PAINTSTRUCT ps;
  BeginPaint(window, &ps);
  EndPaint(window, &ps);
}
void viewZoom(HWND, float) {}
void viewInvert(HWND) {}
void viewTrackOn(HWND) {}
void viewTrackOff(HWND) {}
void viewTrackClear(HWND) {}
void viewToggleCursor() {}
void viewAutologDisplay() {}
void viewAutologClear(HWND) {}
void viewClear(HWND) {}
void onKeyDown(HWND, int) {}
void onPenDown(HWND, int, int) {}
void onPenMove(HWND, int, int) {}
void onPenUp(HWND, int, int) {}
