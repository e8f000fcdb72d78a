#pragma once

#include "platform/platform.h"
#include "platform/units.h"

// Travelled distance and distance to start in km, bearing of the start from
// the latest point in degrees clockwise from north.
struct TripFigures {
  double travelled;
  double toStart;
  double bearing;
};
TripFigures measureTrip();
// The text of the trip information box: the distances in km and the bearing,
// then for nautical or imperial units the two distances again in theirs.
void formatTripInfo(const TripFigures& figures, WCHAR* text, int capacity,
                    UnitSystem units = UnitSystem::Metric);
