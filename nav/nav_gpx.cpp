/*
 * Turns a streamed GPX file into the navigation set, and the set back into GPX text. The reader
 * calls point for each point and brackets route points with routeStart and routeEnd. routeStart
 * opens an empty route, which point fills while inRoute_ is set. routeEnd names the route and
 * drops it if it kept no point. formatNavGpx writes every waypoint before every route and skips
 * positions that isGpxPosition rejects.
 */
#include "nav/nav_gpx.h"

#include "logs/gpx_write.h"

void NavGpxSet::point(Kind kind, const GpxPoint& p) {
  // Track points are neither counted nor kept.
  if (kind == Kind::TrackPoint) return;
  ++pointsInFile_;
  // The count comes before the checks, so pointsInFile includes dropped points. Once pointLimit
  // points are kept, later ones are only counted.
  if (pointsKept_ >= pointLimit || !isGpxPosition(p.latitude, p.longitude)) return;
  Waypoint w{p.latitude, p.longitude, p.name, p.description};
  cutGpxText(w.name, nameLimit);
  cutGpxText(w.description, descriptionLimit);
  if (kind == Kind::RoutePoint && inRoute_) {
    set_.routes.back().points.push_back(std::move(w));
  } else if (kind == Kind::Waypoint) {
    set_.waypoints.push_back(std::move(w));
  } else {
    return;  // a route point outside a route
  }
  ++pointsKept_;
}

void NavGpxSet::routeStart() {
  set_.routes.emplace_back();
  inRoute_ = true;
}

void NavGpxSet::routeEnd(const std::string& name, const std::string& description) {
  inRoute_ = false;
  // Relies on routeStart having pushed a route. The name and description arrive only here, at the
  // route's end.
  Route& route = set_.routes.back();
  route.name = name;
  route.description = description;
  cutGpxText(route.name, nameLimit);
  cutGpxText(route.description, descriptionLimit);
  // A route that kept no point is no route.
  if (route.points.empty()) set_.routes.pop_back();
}

namespace {

void appendElement(std::string& out, const char* tag, const std::string& text) {
  // Empty text writes no element, so an unnamed route or point has no name tag.
  if (text.empty()) return;
  out += '<';
  out += tag;
  out += '>';
  appendGpxText(out, text);
  out += "</";
  out += tag;
  out += ">\n";
}

// The schema's order inside a point: name before desc.
void appendPoint(std::string& out, const char* tag, const Waypoint& w) {
  out += '<';
  out += tag;
  out += ' ';
  appendGpxPosition(out, w.latitude, w.longitude);
  // A point with neither name nor description is written as one self-closing element.
  if (w.name.empty() && w.description.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  appendElement(out, "name", w.name);
  appendElement(out, "desc", w.description);
  out += "</";
  out += tag;
  out += ">\n";
}

}  // namespace

std::string formatNavGpx(const NavSet& set) {
  std::string out = gpxHeader;
  for (const Waypoint& w : set.waypoints)
    if (isGpxPosition(w.latitude, w.longitude)) appendPoint(out, "wpt", w);
  for (const Route& r : set.routes) {
    out += "<rte>\n";
    appendElement(out, "name", r.name);
    appendElement(out, "desc", r.description);
    for (const Waypoint& w : r.points)
      if (isGpxPosition(w.latitude, w.longitude)) appendPoint(out, "rtept", w);
    out += "</rte>\n";
  }
  out += gpxFooter;
  return out;
}
