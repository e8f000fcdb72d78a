// How the map is shown on the road: which way is up, the night palette and
// the units of the figures. Every run starts north up, by day, in metric.
#pragma once

#include "platform/platform.h"
#include "platform/units.h"

enum class Orientation { NorthUp, CourseUp };

struct DrivingView {
  Orientation orientation = Orientation::NorthUp;
  // Degrees clockwise from the picture's up of the direction shown up the
  // screen: 0 north up, the course (as it lies on the picture) in course up.
  float mapAngle = 0.0f;
  int night = 0;
  UnitSystem units = UnitSystem::Metric;
  // The course the view turns towards: the receiver's, filtered, as a
  // direction on the picture; and the angle the turn heads for.
  int courseKnown = 0;
  float courseEast = 0.0f, courseNorth = 0.0f;  // unit vector, picture right and picture up
  float targetAngle = 0.0f;
  DWORD courseTick = 0;  // of the last course taken
  int turnTickKnown = 0;
  DWORD turnTick = 0;  // of the last step of the turn
};
extern DrivingView drivingView;
