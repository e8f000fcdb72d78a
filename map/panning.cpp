// Moving the view away from the position with the arrow keys and the stylus.
#include "map/panning.h"

#include "core/dialogs.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "map/calibration.h"

namespace {

void clampHigh() {
  if (viewState.centerX > mapCanvas.pictureWidth) viewState.centerX = mapCanvas.pictureWidth;
  if (viewState.centerY > mapCanvas.pictureHeight) viewState.centerY = mapCanvas.pictureHeight;
}

}  // namespace

void onKeyDown(HWND window, int key) {
  ViewState& v = viewState;
  v.trackOn = 0;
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
  v.centerX -= (column - v.penDownX) / 5;
  v.centerY -= (row - v.penDownY) / 5;
  if (v.centerX < 0) v.centerX = 0;
  if (v.centerY < 0) v.centerY = 0;
  clampHigh();
  UpdateWindow(window);
}

void onPenUp(HWND, int column, int row) {
  viewState.penDownX = column;
  viewState.penDownY = row;
}

void centreOnPosition(HWND window, float latitude, float longitude) {
  MapPoint point = projectToMap(latitude, longitude);
  if (!isOnMap(point.x, point.y)) return;
  viewState.centerX = point.x;
  viewState.centerY = point.y;
  UpdateWindow(window);
}
