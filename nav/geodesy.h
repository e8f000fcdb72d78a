// Distances, bearings and the distance off a leg, on the WGS 84 ellipsoid.
#pragma once

// Metres from the first position to the second and the bearing there, in
// degrees true from 0 to under 360. False when either is not a position or
// the geodesic routines are missing.
bool distanceAndBearing(double lat1, double lon1, double lat2, double lon2, double& distance,
                        double& bearing);

// How far a position lies off the geodesic through a leg's two ends: `xte`
// in metres, positive to the right of the leg's direction, and `along` the
// distance from the leg's start to the foot of the perpendicular (negative
// behind the start). False for a leg of no length.
struct CrossTrack {
  double xte = 0;
  double along = 0;
};
bool crossTrack(double startLat, double startLon, double endLat, double endLon, double lat, double lon,
                CrossTrack& out);
