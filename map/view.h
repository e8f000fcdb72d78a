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
