// The paint handler and the view commands.
#pragma once

#include "platform/platform.h"

void paintView(HWND window);

// Where the next paint shows a canvas point on the screen, and which canvas
// point a screen point shows, in continuous coordinates (pixel x covers
// [x, x + 1)): north up as the stretch places the canvas, course up turned
// about the position. Whatever is drawn over the map, or read from a tap on
// it, goes through these.
struct ScreenPosition {
  double x, y;
};
ScreenPosition canvasToScreen(double x, double y);
ScreenPosition screenToCanvas(double x, double y);
// A step along the screen's axes as the step of the same length on the
// canvas, and back.
ScreenPosition screenStepOnCanvas(double dx, double dy);
ScreenPosition canvasStepOnScreen(double dx, double dy);
// The screen point the position marker is centred on: the screen's middle,
// course up a third of the height above the bottom.
POINT markerAnchor();
// Where course up shows its north arrow; a tap inside it returns to north up.
RECT northArrowBox();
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

// Drawn on the screen at the end of each map paint, over the map and its
// markers (waypoints, routes and the line to a target).
using ViewOverlay = void (*)(HDC screen);
void setViewOverlay(ViewOverlay overlay);
