// Going to a waypoint and following a route, fix by fix, and what the strip says.
#include "nav/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/program_state.h"

namespace {

NavFix fixAt(double latitude, double longitude, double speedKmh, DWORD tick) {
  NavFix fix;
  fix.hasFix = true;
  fix.latitude = latitude;
  fix.longitude = longitude;
  fix.speedKmh = speedKmh;
  fix.tick = tick;
  return fix;
}

Route threePoints() {
  return {"Loop", "", {{0.50, 0.50, "A", ""}, {0.50, 0.51, "B", ""}, {0.51, 0.51, "C", ""}}};
}

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(); }
};

// A drive along A -> B -> C: the target moves on at each arrival, the strip
// gives the figures, and for a while what happened.
TEST_F(Navigation, AReplayedDriveFollowsTheRoutePointByPoint) {
  navState.set.routes = {threePoints()};
  ASSERT_TRUE(followRoute(0, false, NavFix{}));
  struct Step {
    double latitude, longitude, speedKmh;
    DWORD tick;
    const char* target;
    const char* strip;
  } drive[] = {
      {0.4999, 0.4990, 36.0, 1000, "A", "\u2192 A  112 m  084\u00B0  ETA 0:00:11"},
      // Within 50 m of A: B is next, along the leg A -> B.
      {0.5000, 0.4996, 36.0, 2000, "B",
       "arrived at A, next B  \u2192 B  1.16 km  090\u00B0  ETA 0:01:56  XTE 0 m"},
      {0.5003, 0.5050, 36.0, 3000, "B",
       "arrived at A, next B  \u2192 B  558 m  093\u00B0  ETA 0:00:56  XTE 33 m L"},
      // Stopped in a queue: no time to arrive.
      {0.5003, 0.5050, 0.0, 13000, "B", "\u2192 B  558 m  093\u00B0  ETA \u2013  XTE 33 m L"},
      {0.5002, 0.5097, 36.0, 20000, "C",
       "arrived at B, next C  \u2192 C  1.08 km  002\u00B0  ETA 0:01:48  XTE 33 m L"},
      {0.5050, 0.5102, 36.0, 25000, "C",
       "arrived at B, next C  \u2192 C  553 m  358\u00B0  ETA 0:00:55  XTE 22 m R"},
      // The last point ends the route.
      {0.5098, 0.5101, 36.0, 30000, "-", "route ended at C"},
      {0.5100, 0.5100, 36.0, 45000, "-", ""},
  };
  for (const Step& s : drive) {
    navigationStep(fixAt(s.latitude, s.longitude, s.speedKmh, s.tick));
    EXPECT_EQ(navigationTargetName(), s.target) << s.tick;
    EXPECT_EQ(navigationStripText(s.tick), s.strip) << s.tick;
  }
  EXPECT_EQ(navState.mode, NavMode::Off);
}

TEST_F(Navigation, ARouteJoinedAtTheNearestPointAhead) {
  navState.set.routes = {threePoints()};
  struct Case {
    double latitude, longitude;
    const char* target;
  } cases[] = {
      {0.4990, 0.4990, "A"},  // before the start
      {0.5001, 0.5080, "B"},  // along the first leg
      {0.5001, 0.5105, "C"},  // just past B, on the way to C
      {0.5200, 0.5110, "C"},  // beyond the end
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(followRoute(0, true, fixAt(c.latitude, c.longitude, 0, 0)));
    EXPECT_EQ(navigationTargetName(), c.target) << c.latitude << " " << c.longitude;
  }
  // Without a fix: from the first point.
  ASSERT_TRUE(followRoute(0, true, NavFix{}));
  EXPECT_EQ(navigationTargetName(), "A");
  EXPECT_FALSE(followRoute(1, false, NavFix{}));
}

TEST_F(Navigation, GoingToAWaypointEndsOnArrivalWithinTheRadius) {
  navState.arrivalRadius = 200;
  goToWaypoint({-33.8568, 151.2153, "シドニー", ""});
  navigationStep(fixAt(-33.8600, 151.2100, 20.0, 100));
  EXPECT_EQ(navigationStripText(100), "\u2192 シドニー  605 m  054\u00B0  ETA 0:01:49");
  navigationStep(fixAt(-33.8575, 151.2140, 20.0, 200));
  EXPECT_EQ(navState.mode, NavMode::Off);
  EXPECT_EQ(navigationStripText(300), "arrived at シドニー");
  EXPECT_EQ(navigationStripText(10300), "");
}

TEST_F(Navigation, SkippingAndStopping) {
  navState.set.routes = {threePoints()};
  followRoute(0, false, NavFix{});
  skipToNextPoint(5);
  EXPECT_EQ(navigationTargetName(), "B");
  EXPECT_EQ(navigationStripText(5), "next B  \u2192 B");
  skipToNextPoint(6);
  skipToNextPoint(7);
  EXPECT_EQ(navigationTargetName(), "-");
  EXPECT_EQ(navigationStripText(7), "route ended at C");
  goToWaypoint({1, 1, "", ""});
  EXPECT_EQ(navigationTargetName(), "waypoint");
  // No fix, no figures.
  navigationStep(NavFix{});
  EXPECT_FALSE(navState.figures.known);
  stopNavigation();
  EXPECT_EQ(navigationTargetName(), "-");
}

TEST_F(Navigation, UnitsAsTheStripWritesThem) {
  struct Case {
    double metres;
    const char* text;
  } distances[] = {{0, "0 m"},         {999.4, "999 m"},   {999.6, "1.00 km"}, {1234, "1.23 km"},
                   {12345, "12.3 km"}, {123456, "123 km"}, {NAN, "\u2013"}};
  for (const Case& c : distances) EXPECT_EQ(formatNavDistance(c.metres), c.text) << c.metres;
  struct Time {
    double seconds;
    const char* text;
  } times[] = {{-1, "\u2013"}, {0, "0:00:00"}, {59.6, "0:01:00"}, {3725, "1:02:05"}, {1e12, "\u2013"}};
  for (const Time& t : times) EXPECT_EQ(formatNavTime(t.seconds), t.text) << t.seconds;
}

}  // namespace
