// Moving the view away from the position with the arrow keys and the stylus.
#include "map/panning.h"

#include <cmath>

#include "core/dialogs.h"
#include "core/driving_view.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/driving_view.h"
#include "map/view.h"

namespace {

// Only the upper bounds are clamped here, and the picture's full width is allowed; callers clamp
// below zero themselves.
void clampHigh() {
  if (viewState.centerX > mapCanvas.pictureWidth) viewState.centerX = mapCanvas.pictureWidth;
  if (viewState.centerY > mapCanvas.pictureHeight) viewState.centerY = mapCanvas.pictureHeight;
}

bool turned() { return drivingView.orientation == Orientation::CourseUp; }

// A pan along the screen's axes while the map is turned: the same length on
// the canvas, held on the picture at all four edges.
void panTurned(double dx, double dy) {
  ViewState& v = viewState;
  // The screen step is turned into canvas axes and rounded to whole pixels.
  const ScreenPosition step = screenStepOnCanvas(dx, dy);
  v.centerX += int32_t(std::lround(step.x));
  v.centerY += int32_t(std::lround(step.y));
  if (v.centerX < 0) v.centerX = 0;
  if (v.centerY < 0) v.centerY = 0;
  clampHigh();
}

bool onNorthArrow(int column, int row) {
  const RECT box = northArrowBox();
  // The box is half-open: its right and bottom edges are outside it.
  return column >= box.left && column < box.right && row >= box.top && row < box.bottom;
}

}  // namespace

void onKeyDown(HWND window, int key) {
  ViewState& v = viewState;
  // Any key stops tracking, even one that is not handled.
  v.trackOn = 0;
  if (turned()) {
    // Each arrow press moves 30 canvas pixels along the screen's axes.
    const int across = key == VK_LEFT ? -30 : key == VK_RIGHT ? 30 : 0;
    const int down = key == VK_UP ? -30 : key == VK_DOWN ? 30 : 0;
    if (across == 0 && down == 0) return;
    panTurned(across, down);
    UpdateWindow(window);
    return;
  }
  switch (key) {
    case VK_LEFT:
      v.centerX -= 30;
      if (v.centerX < 0) v.centerX = 0;
      break;
    case VK_UP:
      v.centerY -= 30;
      if (v.centerY < 0) v.centerY = 0;
      break;
    case VK_RIGHT:
      v.centerX += 30;
      clampHigh();
      break;
    case VK_DOWN:
      v.centerY += 30;
      clampHigh();
      break;
    default: return;
  }
  UpdateWindow(window);
}

void onPenDown(HWND window, int column, int row) {
  // The north arrow's tap: north up again, and the rest of a touch as ever.
  if (turned() && onNorthArrow(column, row)) {
    drivingView.orientation = Orientation::NorthUp;
    drivingView.mapAngle = 0.0f;
  }
  viewState.penDownX = column;
  viewState.penDownY = row;
  CommandBar_Show(shellState.commandBar, TRUE);
  UpdateWindow(window);
  viewState.trackOn = 0;
  showTaskBar(SW_SHOW);
}

void onPenMove(HWND window, int column, int row) {
  ViewState& v = viewState;
  v.penX = column;
  v.penY = row;
  if (turned()) {
    // Each move pans by a fifth of the offset from the pen-down point, not from the last move,
    // negated so the map follows the stylus. Integer division truncates: a 12-pixel drag gives 2
    // and 4 gives 0.
    panTurned(-((column - v.penDownX) / 5), -((row - v.penDownY) / 5));
    UpdateWindow(window);
    return;
  }
  v.centerX -= (column - v.penDownX) / 5;
  v.centerY -= (row - v.penDownY) / 5;
  if (v.centerX < 0) v.centerX = 0;
  if (v.centerY < 0) v.centerY = 0;
  clampHigh();
  UpdateWindow(window);
}

void onPenUp(HWND, int column, int row) {
  // The reference point moves to where the stylus lifted.
  viewState.penDownX = column;
  viewState.penDownY = row;
}

void centreOnPosition(HWND window, float latitude, float longitude) {
  MapPoint point = projectToMap(latitude, longitude);
  // A position off the map leaves the view where it is.
  if (!isOnMap(point.x, point.y)) return;
  viewState.centerX = point.x;
  viewState.centerY = point.y;
  UpdateWindow(window);
}
