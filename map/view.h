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
