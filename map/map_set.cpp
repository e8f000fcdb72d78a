// Map sets: sheets placed on the earth, the display grid, the drawing order.
#include "map/map_set.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/program_state.h"

// The set shown on the canvas; a state reset empties it.
MapSet mapSet;

namespace {

void resetMapSet() { mapSet = MapSet{}; }

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetMapSet);

// Points along each edge of a sheet when its outline goes into another
// system: enough that a sheet's bulge between them stays within the margin.
constexpr int kEdgePoints = 8;
// Ground metres in a degree of latitude, for comparing pixel sizes.
constexpr double kMetresPerDegree = 111195.0;
// A grid larger than this on a side is refused (the bitmap's limit is 2^31).
constexpr double kLargestGrid = 1 << 30;

// One sheet placed on the earth. header points into the caller's vector, so it is valid only
// during planMapSet. outline and the west/east/south/north box are in degrees.
struct Placed {
  const MapSheetHeader* header;
  std::string crs;
  std::shared_ptr<const LonLatConversion> conversion;
  double inverse[6];
  std::vector<std::pair<double, double>> outline;  // longitude, latitude
  double west, east, south, north;
  double metresPerPixel;
};

// Like pictureToLonLat, but it also refuses results that are no place on the earth, and a NaN
// fails the negated tests.
bool sheetPointToLonLat(const Placed& p, double column, double row, double& lon, double& lat) {
  const double* gt = p.header->geoTransform;
  double x = gt[0] + column * gt[1] + row * gt[2];
  double y = gt[3] + column * gt[4] + row * gt[5];
  if (!p.conversion->toLonLat(x, y) || !(std::fabs(y) <= 90.0) || !(std::fabs(x) <= 360.0)) return false;
  lon = x;
  lat = y;
  return true;
}

// The origin is subtracted first, as in lonLatToPicture, to keep the fraction of a pixel.
bool lonLatToSheet(const Placed& p, double lon, double lat, double& column, double& row) {
  double x = lon, y = lat;
  if (!p.conversion->toCrs(x, y)) return false;
  x -= p.header->geoTransform[0];
  y -= p.header->geoTransform[3];
  column = p.inverse[1] * x + p.inverse[2] * y;
  row = p.inverse[4] * x + p.inverse[5] * y;
  return std::isfinite(column) && std::isfinite(row);
}

// Ground size of a pixel at the sheet's middle, from a step of several pixels.
double metresPerPixel(const Placed& p) {
  const double w = p.header->width, h = p.header->height;
  // The step is a tenth of the shorter side, at least one pixel: 4000 x 3000 gives 300. A failed
  // lookup returns 0, which place refuses.
  const double step = std::max(1.0, std::min(w, h) / 10.0);
  double lon0, lat0, lonX, latX, lonY, latY;
  if (!sheetPointToLonLat(p, w / 2, h / 2, lon0, lat0) ||
      !sheetPointToLonLat(p, w / 2 + step, h / 2, lonX, latX) ||
      !sheetPointToLonLat(p, w / 2, h / 2 + step, lonY, latY))
    return 0;
  // Scaling by cos(latitude) turns longitude degrees into latitude-sized ones at that latitude.
  const double k = std::cos(lat0 * M_PI / 180.0);
  const double ex = (lonX - lon0) * k, ey = latX - lat0, fx = (lonY - lon0) * k, fy = latY - lat0;
  // The cross product gives the area that a step square covers, whatever the rotation or
  // mirroring; its square root is one side in degrees, turned into metres per pixel.
  return std::sqrt(std::fabs(ex * fy - ey * fx)) * kMetresPerDegree / step;
}

bool place(const MapSheetHeader& h, std::map<std::string, std::shared_ptr<LonLatConversion>>& systems,
           Placed& p) {
  // Empty sheets and non-invertible transforms are refused before any system is opened.
  if (h.width <= 0 || h.height <= 0 || !invertGeoTransform(h.geoTransform, p.inverse)) return false;
  p.header = &h;
  p.crs = h.crs;
  if (p.crs.empty()) {
    // A sheet without a system is taken as WGS 84 degrees only if its corners fit degree bounds.
    if (!cornersLookLikeDegrees(h.geoTransform, h.width, h.height)) return false;
    p.crs = "EPSG:4326";
  }
  // One conversion per system string is shared by all sheets. operator[] inserts a null entry, and
  // a failed open leaves it null, so the next sheet with the same system tries again.
  auto& conversion = systems[p.crs];
  if (!conversion) {
    auto opened = std::make_shared<LonLatConversion>();
    if (!opened->open(p.crs.c_str())) return false;
    conversion = opened;
  }
  p.conversion = conversion;
  p.west = p.south = 1e300;
  p.east = p.north = -1e300;
  // The outline runs clockwise: top edge left to right, then right, bottom and left. Each edge
  // stops before its end corner, so 32 points are taken with none repeated; on edge 1 with k = 4
  // the point is (w, ht/2).
  for (int edge = 0; edge < 4; ++edge) {
    for (int k = 0; k < kEdgePoints; ++k) {
      const double t = double(k) / kEdgePoints;
      const double w = h.width, ht = h.height;
      const double c = edge == 0 ? t * w : edge == 1 ? w : edge == 2 ? (1 - t) * w : 0;
      const double r = edge == 0 ? 0 : edge == 1 ? t * ht : edge == 2 ? ht : (1 - t) * ht;
      double lon, lat;
      // A single point of the outline off the earth refuses the whole sheet.
      if (!sheetPointToLonLat(p, c, r, lon, lat)) return false;
      p.outline.push_back({lon, lat});
      p.west = std::min(p.west, lon), p.east = std::max(p.east, lon);
      p.south = std::min(p.south, lat), p.north = std::max(p.north, lat);
    }
  }
  p.metresPerPixel = metresPerPixel(p);
  // The negated-friendly tests also refuse NaN and infinite sizes.
  return p.metresPerPixel > 0 && std::isfinite(p.metresPerPixel);
}

bool covers(const Placed& p, double lon, double lat) {
  double column, row;
  return lonLatToSheet(p, lon, lat, column, row) && column >= 0 && row >= 0 && column <= p.header->width &&
         row <= p.header->height;
}

}  // namespace

void twoPointGeoTransform(const MapCalibration& c, double gt[6]) {
  // The difference is taken in int64, so it cannot overflow int32. With px1 = 0, px2 = 1000, lon1
  // = 10 and lon2 = 11, gt1 = 0.001 and gt0 = 10.
  gt[1] = (c.lon2 - c.lon1) / double(int64_t(c.px2) - c.px1);
  gt[5] = (c.lat2 - c.lat1) / double(int64_t(c.py2) - c.py1);
  gt[0] = c.lon1 - c.px1 * gt[1];
  gt[3] = c.lat1 - c.py1 * gt[5];
  gt[2] = gt[4] = 0;
}

MapSetOutcome planMapSet(const std::vector<MapSheetHeader>& sheets, const double* focus, MapSetPlan& plan) {
  // The plan is cleared first, so an early return leaves no stale fields.
  plan = MapSetPlan{};
  std::map<std::string, std::shared_ptr<LonLatConversion>> systems;
  std::vector<Placed> placed;
  for (const MapSheetHeader& h : sheets) {
    Placed p;
    if (place(h, systems, p))
      placed.push_back(std::move(p));
    else
      plan.unplaceable.push_back(h.path);
  }
  if (placed.empty()) return MapSetOutcome::NoSheets;
  // Finest first; sheets of one size in the order they were found.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.metresPerPixel < b.metresPerPixel; });

  double lon, lat;
  if (focus) {
    // focus holds longitude, then latitude.
    lon = focus[0], lat = focus[1];
  } else {
    double west = 1e300, east = -1e300, south = 1e300, north = -1e300;
    for (const Placed& p : placed) {
      west = std::min(west, p.west), east = std::max(east, p.east);
      south = std::min(south, p.south), north = std::max(north, p.north);
    }
    // Without a focus, the point is the middle of the union of the sheets' degree boxes.
    lon = (west + east) / 2, lat = (south + north) / 2;
  }
  // The finest sheet under the point, else the one whose middle is nearest.
  const Placed* chosen = nullptr;
  for (const Placed& p : placed)
    if (!chosen && covers(p, lon, lat)) chosen = &p;
  if (!chosen) {
    double best = 1e300;
    for (const Placed& p : placed) {
      // The distance is in raw degrees, with no latitude scaling.
      const double d = std::hypot((p.west + p.east) / 2 - lon, (p.south + p.north) / 2 - lat);
      if (d < best) best = d, chosen = &p;
    }
  }

  // Every sheet's outline in the chosen sheet's pixels.
  const double* base = chosen->header->geoTransform;
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  std::vector<MapSetSheet> drawn;
  // This runs in sorted order, so drawn stays finest first.
  for (const Placed& p : placed) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    bool ok = true;
    for (auto [plon, plat] : p.outline) {
      double column, row;
      if (!lonLatToSheet(*chosen, plon, plat, column, row)) {
        ok = false;
        break;
      }
      x0 = std::min(x0, column), x1 = std::max(x1, column), y0 = std::min(y0, row), y1 = std::max(y1, row);
    }
    // A sheet whose outline cannot reach the chosen system, or spans more than 2^30 pixels, is
    // dropped into unplaceable.
    if (!ok || x1 - x0 > kLargestGrid || y1 - y0 > kLargestGrid) {
      plan.unplaceable.push_back(p.header->path);
      continue;
    }
    // A sheet's edges curve between the points taken when it is warped.
    const double margin = 2.0 + 0.01 * std::max(x1 - x0, y1 - y0);
    MapSetSheet s;
    s.path = p.header->path;
    s.siblings = p.header->siblings;
    s.crs = p.crs;
    std::copy(p.header->geoTransform, p.header->geoTransform + 6, s.geoTransform);
    s.box[0] = x0 - margin, s.box[1] = y0 - margin, s.box[2] = x1 + margin, s.box[3] = y1 + margin;
    // This is above 1 for a finer sheet: with the chosen sheet at 10 m per pixel and this one at
    // 2.5, it is 4.
    s.detail = chosen->metresPerPixel / p.metresPerPixel;
    // The grid's bounds take the outlines without the margins.
    left = std::min(left, x0), top = std::min(top, y0), right = std::max(right, x1),
    bottom = std::max(bottom, y1);
    drawn.push_back(std::move(s));
  }
  if (drawn.empty()) return MapSetOutcome::NoSheets;
  // The grid stays on the chosen sheet's pixel lattice, so it shows that
  // sheet pixel for pixel.
  // Edges on whole pixels stay there, whatever rounding the conversions added.
  auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
  const double ox = std::floor(snap(left)), oy = std::floor(snap(top));
  // Snapping keeps 1200.0000003 from rounding up to 1201.
  const double width = std::ceil(snap(right)) - ox, height = std::ceil(snap(bottom)) - oy;
  // The negated test also returns TooLarge for NaN bounds.
  if (!(width >= 1 && height >= 1 && width <= kLargestGrid && height <= kLargestGrid))
    return MapSetOutcome::TooLarge;
  // The boxes move from the chosen sheet's pixels into the grid's, whose origin is pixel (ox, oy).
  for (MapSetSheet& s : drawn) {
    s.box[0] -= ox, s.box[2] -= ox;
    s.box[1] -= oy, s.box[3] -= oy;
  }
  plan.grid.crs = chosen->crs;
  plan.grid.width = int(width);
  plan.grid.height = int(height);
  double* gt = plan.grid.geoTransform;
  // The new origin is the base transform at pixel (ox, oy), with the pixel size and rotation
  // unchanged: base gt0 = 500000, gt1 = 10 and ox = -20 give 499800.
  gt[0] = base[0] + ox * base[1] + oy * base[2];
  gt[3] = base[3] + ox * base[4] + oy * base[5];
  gt[1] = base[1], gt[2] = base[2], gt[4] = base[4], gt[5] = base[5];
  auto placement = std::make_shared<GeoreferencedMap>();
  if (makeGeoreferencedMap(plan.grid.crs.c_str(), gt, *placement) != GeoreferenceRefusal::None)
    return MapSetOutcome::NoSheets;
  double column = 0, row = 0;
  // If the point has no place in the chosen system, the focus stays at 0, 0.
  if (lonLatToSheet(*chosen, lon, lat, column, row)) {
    plan.focusColumn = column - ox;
    plan.focusRow = row - oy;
  }
  plan.placement = std::move(placement);
  plan.sheets = std::move(drawn);
  return MapSetOutcome::Ready;
}
