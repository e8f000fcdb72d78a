// The Navigate menu's commands, and a long press or right click on the map.
#pragma once

#include "nav/navigation.h"
#include "platform/platform.h"

// Runs a command of the Navigate menu; false for an id that is not one.
bool handleNavigationCommand(HWND window, int id);
// A long press or a right click at a screen position: the point dialog for
// the waypoint drawn there, or for a new one at that place of the map.
void navigationPressAt(HWND window, int x, int y);

// The fix as navigation measures it now; the speed over ground where the
// caller knows it.
NavFix currentNavFix(double speedKmh = -1);

INT_PTR NavPointDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR NavListDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
