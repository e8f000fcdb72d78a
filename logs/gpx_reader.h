// GPX 1.1 read as a stream through libxml2's push parser: bytes go in a
// block at a time and each point comes out as it closes, so a file of any
// size reads in the same small memory. Waypoints, routes and tracks alike;
// what to keep is the sink's business.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct GpxPoint {
  double latitude = 0;
  double longitude = 0;
  // UTF-8, as the file holds them (entities resolved), cut to a few kilobytes.
  std::string name;
  std::string description;
  std::string time;  // the <time> text, unparsed
};

class GpxSink {
 public:
  enum class Kind { Waypoint, RoutePoint, TrackPoint };
  virtual ~GpxSink() = default;
  virtual void point(Kind kind, const GpxPoint& point) = 0;
  // Around a route's points; its name and description come at the end, since
  // a file may put them after the points.
  virtual void routeStart() {}
  virtual void routeEnd(const std::string& name, const std::string& description) {
    (void)name;
    (void)description;
  }
};

enum class GpxError {
  None,
  NotXml,    // not well-formed XML (cut short, not XML at all)
  NotGpx,    // well-formed, but its root is not <gpx>
  BadPoint,  // a point without a usable latitude or longitude, or a point inside a point
};

class GpxReader {
 public:
  explicit GpxReader(GpxSink& sink);
  ~GpxReader();
  GpxReader(const GpxReader&) = delete;
  GpxReader& operator=(const GpxReader&) = delete;

  // The next block of the file; false once the file is refused (later
  // blocks are then ignored).
  bool feed(const char* bytes, size_t size);
  // The end of the file: false when it is refused.
  bool finish();
  GpxError error() const;

  struct State;  // public for the parser's callbacks

 private:
  std::unique_ptr<State> state_;
};

// Cuts UTF-8 text to at most `limit` bytes, never inside a character.
void cutGpxText(std::string& text, size_t limit);

// A plain decimal as XML holds one ("51.5", "-0.125", "+1.", ".5"), blanks
// around it allowed; no exponents, no words.
bool parseGpxDecimal(const char* begin, const char* end, double& value);
