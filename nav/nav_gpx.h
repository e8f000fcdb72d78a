// Waypoints and routes to and from GPX 1.1.
#pragma once

#include <cstddef>
#include <string>

#include "logs/gpx_reader.h"
#include "nav/nav_state.h"

// Collects a file's waypoints and routes as the reader streams it; track
// points are not theirs. Points off the globe are left out, and past
// `pointLimit` points in all the rest are only counted; names and
// descriptions are cut to a size a screen can show, so a hostile file
// costs tens of megabytes at most.
class NavGpxSet : public GpxSink {
 public:
  static constexpr size_t pointLimit = 50000;
  static constexpr size_t nameLimit = 256;
  static constexpr size_t descriptionLimit = 1024;
  explicit NavGpxSet(NavSet& set) : set_(set) {}
  void point(Kind kind, const GpxPoint& point) override;
  void routeStart() override;
  void routeEnd(const std::string& name, const std::string& description) override;
  // Points of waypoints and routes in the file, kept or not.
  size_t pointsInFile() const { return pointsInFile_; }
  size_t pointsKept() const { return pointsKept_; }

 private:
  NavSet& set_;
  bool inRoute_ = false;
  size_t pointsInFile_ = 0;
  size_t pointsKept_ = 0;
};

// The whole set as a GPX 1.1 document: waypoints, then routes, in order.
std::string formatNavGpx(const NavSet& set);
