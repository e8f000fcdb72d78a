// Waypoints, routes and the line to the target, drawn over the map view.
#pragma once

#include "nav/nav_state.h"
#include "platform/platform.h"

// The view's overlay: every route as a line, every waypoint and route point
// as a small symbol with its name, and while going somewhere a line from the
// position to the target.
void drawNavigation(HDC screen);

// The waypoint (or route point) drawn nearest a screen position, within a
// finger's reach; false when none is that near.
// `waypoint` is its index among the waypoints, -1 for a point of a route.
bool navPointAt(int x, int y, Waypoint& found, int& waypoint);
