// Distances, bearings and distances off a leg, against GeographicLib's own
// solutions.
#include "nav/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

struct Pair {
  double lat1, lon1, lat2, lon2;
};

// GeodSolve (Debian's geographiclib-tools) solves each pair: distance and the azimuth at the first point.
std::vector<std::vector<double>> geodSolve(const std::vector<Pair>& pairs) {
  ScratchFolder folder("geodsolve");
  std::string input;
  char line[160];
  for (const Pair& p : pairs) {
    std::snprintf(line, sizeof line, "%.12f %.12f %.12f %.12f\n", p.lat1, p.lon1, p.lat2, p.lon2);
    input += line;
  }
  folder.write("pairs.txt", input);
  std::string command = "GeodSolve -i -p 12 < '" + folder.path("pairs.txt") + "' 2>&1";
  std::vector<std::vector<double>> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  double azi1, azi2, s12;
  while (std::fscanf(pipe, "%lf %lf %lf", &azi1, &azi2, &s12) == 3) out.push_back({s12, azi1});
  pclose(pipe);
  return out;
}

double angleBetween(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

TEST(Geodesy, DistanceAndBearingAgreeWithGeodSolve) {
  const std::vector<Pair> pairs = {
      {0.5, 0.5, 0.5, 0.500009},        // a metre
      {0.5, 0.5, 0.51, 0.51},           // a kilometre and a half
      {51.5, -0.1, 48.85, 2.35},        // London to Paris
      {40.0, -75.0, 51.0, 0.0},         // across an ocean
      {-33.9, 18.4, 35.7, 139.7},       // half the world
      {0.0, 0.0, 0.5, 179.7},           // nearly antipodal
      {10.0, 179.9, 10.1, -179.9},      // across the antimeridian
      {-10.0, -179.95, -10.0, 179.95},  // and back
      {89.99, 0.0, 89.99, 180.0},       // over the pole
      {-89.5, 45.0, -89.0, -135.0},     // near the south pole
      {60.0, 5.0, 60.0, 5.0},           // no distance
  };
  std::vector<std::vector<double>> expected = geodSolve(pairs);
  ASSERT_EQ(expected.size(), pairs.size()) << "GeodSolve is missing: install geographiclib-tools";
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    double distance = -1, bearing = -1;
    ASSERT_TRUE(distanceAndBearing(p.lat1, p.lon1, p.lat2, p.lon2, distance, bearing)) << i;
    EXPECT_NEAR(distance, expected[i][0], 1e-3 + 1e-9 * expected[i][0]) << i;
    EXPECT_LT(angleBetween(bearing, expected[i][1]), 1e-6) << i << ": " << bearing << " " << expected[i][1];
    EXPECT_GE(bearing, 0.0) << i;
    EXPECT_LT(bearing, 360.0) << i;
  }
}

TEST(Geodesy, RefusesWhatIsNoPosition) {
  double distance, bearing;
  EXPECT_FALSE(distanceAndBearing(91, 0, 0, 0, distance, bearing));
  EXPECT_FALSE(distanceAndBearing(0, NAN, 0, 0, distance, bearing));
  EXPECT_FALSE(distanceAndBearing(0, 0, 0, INFINITY, distance, bearing));
  CrossTrack off;
  EXPECT_FALSE(crossTrack(1, 1, 1, 1, 2, 2, off));  // a leg of no length
}

// The table is GeographicLib's, by another method (cross_track_table.py):
// metres off the leg (right positive) and along it from its start.
TEST(Geodesy, CrossTrackAgreesWithAnIndependentTable) {
  struct Case {
    double startLat, startLon, endLat, endLon, lat, lon, xte, along;
  } cases[] = {
      {0.5, 0.5, 0.5, 0.51, 0.5003, 0.505, -33.1721, 556.5764},
      {0.5, 0.51, 0.51, 0.51, 0.505, 0.5102, 22.2630, 552.8718},
      {51.5, -0.1, 48.85, 2.35, 50.0, 2.0, -41736.2245, 219224.4985},
      {40.0, -75.0, 51.0, 0.0, 55.0, -40.0, -295515.4226, 3058449.0924},
      {10.0, 179.5, 10.5, -179.5, 10.0, -179.9, 29681.9931, 58706.7933},
      {89.0, 0.0, 89.0, 90.0, 89.9, 45.0, -67814.1013, 78977.4843},
      {-33.9, 18.4, -34.0, 18.5, -33.8, 18.3, 22.4724, -14445.7743},
  };
  for (const Case& c : cases) {
    CrossTrack off;
    ASSERT_TRUE(crossTrack(c.startLat, c.startLon, c.endLat, c.endLon, c.lat, c.lon, off)) << c.xte;
    EXPECT_NEAR(off.xte, c.xte, 1e-3) << c.xte;
    EXPECT_NEAR(off.along, c.along, 1e-3) << c.xte;
  }
}

}  // namespace
