// Going to a waypoint and following a route: the figures of each fix,
// arrival, and the words the status strip shows.
#pragma once

#include <string>

#include "nav/nav_state.h"

// What navigation reads of a fix.
struct NavFix {
  bool hasFix = false;
  double latitude = 0;
  double longitude = 0;
  double speedKmh = -1;  // over ground; negative when the receiver has not said
  DWORD tick = 0;        // GetTickCount of the step
};

void goToWaypoint(const Waypoint& waypoint);
// Follows route `route` of the set from its first point, or with `nearestAhead`
// from the point nearest the fix that still lies ahead. False for a route
// that is not there or has no point.
bool followRoute(int route, bool nearestAhead, const NavFix& fix);
// On a route, aims at the next point at once (the last ends the route).
void skipToNextPoint(DWORD tick);
void stopNavigation();
// The step after each receive step: measures the fix against the target,
// and on arrival moves a route on (or ends the going).
void navigationStep(const NavFix& fix);

// The target's name as the strip and `dump` give it ("-" when there is none).
std::string navigationTargetName();
// The strip's words: the target and its figures, and for a while after an
// arrival what happened; "" when there is nothing to say.
std::string navigationStripText(DWORD now);
// Units as the strip writes them: "850 m", "1.25 km", "12.5 km", "120 km";
// "1:05:30" for a time, "–" for none.
std::string formatNavDistance(double metres);
std::string formatNavTime(double seconds);
