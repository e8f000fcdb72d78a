#pragma once

#include "platform/platform.h"

// Travelled distance and distance to start in km, bearing of the start from
// the latest point in degrees clockwise from north.
struct TripFigures {
  double travelled;
  double toStart;
  double bearing;
};
TripFigures measureTrip();
// The text of the trip information box.
void formatTripInfo(const TripFigures& figures, WCHAR* text, int capacity);
