// The paint handler and the view commands.
#pragma once

#include "platform/platform.h"

void paintView(HWND window);
void viewZoom(HWND window, float zoom);
void viewInvert(HWND window);
void viewTrackOn(HWND window);
void viewTrackOff(HWND window);
void viewTrackClear(HWND window);
void viewToggleCursor();
void viewAutologDisplay();
void viewAutologClear(HWND window);
void viewClear(HWND window);
// The window took a new size: the view fills it from the next paint.
void viewResize(HWND window, int width, int height);
// Steps the zoom through 4, 2, 1, 1/2 and 1/4 canvas pixels per screen pixel:
// positive steps enlarge, negative ones show more. The menu's zooms are among them.
void viewZoomStep(HWND window, int steps);

// Where a canvas pixel shows on the screen, as the paint places the canvas,
// and back. Everything drawn over the view goes through these, so a view
// that turns changes only here.
struct ScreenPosition {
  double x, y;
};
ScreenPosition canvasToScreen(double x, double y);
ScreenPosition screenToCanvas(double x, double y);
// Drawn on the screen at the end of each map paint, over the map and its
// markers (waypoints, routes and the line to a target).
using ViewOverlay = void (*)(HDC screen);
void setViewOverlay(ViewOverlay overlay);
