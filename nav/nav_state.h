// Waypoints, routes and where the program is taking the user.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct Waypoint {
  double latitude = 0;
  double longitude = 0;
  std::string name;  // UTF-8
  std::string description;
};

struct Route {
  std::string name;
  std::string description;
  std::vector<Waypoint> points;
};

// What a GPX file gave, or what was marked since.
struct NavSet {
  std::vector<Waypoint> waypoints;
  std::vector<Route> routes;
};

enum class NavMode { Off, GoTo, Route };

// The figures of the latest fix, towards the target.
struct NavFigures {
  bool known = false;   // a fix has been measured since the target was set
  double distance = 0;  // metres, geodesic
  double bearing = 0;   // degrees true, 0 to under 360, at the position
  double eta = -1;      // seconds at the speed over ground; -1 standing still or unknown
  double xte = 0;       // metres off the leg, right positive; 0 off a route leg
  bool onLeg = false;   // the target is reached along a route leg, so xte holds
};

struct NavState {
  NavSet set;
  unsigned setVersion = 0;  // counts changes of the set, for what is kept about it
  NavMode mode = NavMode::Off;
  Waypoint target;              // the waypoint gone to, or the route's point aimed at
  int route = -1;               // in set.routes while following one
  int routeIndex = 0;           // the point of the route aimed at
  double arrivalRadius = 50.0;  // metres
  NavFigures figures;
  // A word for the strip about what just happened ("arrived at ..."), and
  // when it was said.
  std::string notice;
  DWORD noticeTick = 0;
  // File chooser paths, as every other kind of file has its own.
  WCHAR loadPath[260] = u"waypoints.gpx";
  WCHAR savePath[260] = u"waypoints.gpx";
};
extern NavState navState;

// Forgets everything: the set, the target, the radius and the paths.
void resetNavigation();
