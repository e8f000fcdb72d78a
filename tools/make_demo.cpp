// Makes the bundled demo world: a fictional island in the square 0..1 N,
// 0..1 E. Everything is deterministic, so running it again gives the same
// bytes. Usage: make_demo OUTPUT_FOLDER
#include <cpl_conv.h>
#include <gdal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gps/nmea_framing.h"
#include "map/map_projection.h"
#include "platform/platform.h"
#include "platform/raster_internal.h"
#include "platform/script/transcript.h"

namespace {

// Rows and columns are divided by 1200, so the grid has 1200 steps per degree and shares its edge
// samples with neighbouring tiles.
constexpr int kGrid = 1201;     // samples per tile side
constexpr int kPicture = 2000;  // map picture side in pixels
// writeRoute applies this one factor to both latitude and longitude differences.
constexpr double kKmPerDegree = 111.195;

// ---------------------------------------------------------------- noise
uint32_t hash2(int x, int y, uint32_t seed) {
  // The result is a deterministic mix of x, y and the seed, so identical arguments always give the
  // same value, and the demo output repeats exactly.
  uint32_t h = seed ^ (uint32_t(x) * 0x27d4eb2dU) ^ (uint32_t(y) * 0x165667b1U);
  h ^= h >> 15;
  h *= 0x85ebca6bU;
  h ^= h >> 13;
  h *= 0xc2b2ae35U;
  h ^= h >> 16;
  return h;
}

double lattice(int x, int y, uint32_t seed) {
  // Keeps the low 24 bits and scales them to the closed range 0 to 1.
  return double(hash2(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF);
}

// Smoothstep: 0 maps to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends, so noise cells
// join without creases.
double smooth(double t) { return t * t * (3 - 2 * t); }

double valueNoise(double x, double y, uint32_t seed) {
  // floor rather than truncation keeps the fractional parts in [0, 1) for negative coordinates
  // too.
  int xi = int(std::floor(x)), yi = int(std::floor(y));
  double fx = smooth(x - xi), fy = smooth(y - yi);
  double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
  double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
  // This is a bilinear blend of the four surrounding lattice values. At integer coordinates it
  // returns the lattice value itself, and the result stays within 0 to 1.
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double fractal(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, amplitude = 1, total = 0;
  // Each octave doubles the frequency, halves the weight and uses its own seed, seed + 101 * i.
  // Dividing by the total weight keeps the sum between 0 and 1; with three octaves the total
  // weight is 1.75.
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * valueNoise(x, y, seed + i * 101);
    total += amplitude;
    amplitude *= 0.5;
    x *= 2;
    y *= 2;
  }
  return sum / total;
}

// ---------------------------------------------------------------- the island
struct LatLon {
  double lat, lon;
};

struct Hill {
  double lat, lon, height, radius;
};
const Hill kHills[] = {
    {0.63, 0.58, 1350, 0.10}, {0.70, 0.42, 980, 0.08}, {0.40, 0.66, 760, 0.09}, {0.58, 0.30, 520, 0.07}};

// The river runs down the valley from the high hills to the south-west coast.
const LatLon kRiver[] = {{0.66, 0.52}, {0.60, 0.47}, {0.53, 0.44}, {0.45, 0.40},
                         {0.38, 0.35}, {0.31, 0.30}, {0.24, 0.26}, {0.17, 0.22}};

double distanceToPolyline(LatLon p, const LatLon* line, int count) {
  double best = 1e9;
  for (int i = 0; i + 1 < count; ++i) {
    double ax = line[i].lon, ay = line[i].lat, bx = line[i + 1].lon, by = line[i + 1].lat;
    double dx = bx - ax, dy = by - ay;
    // The point is projected onto each segment, with longitude as x, and t is clamped so that the
    // nearest point never leaves the segment. Distances are in degrees, and with fewer than two
    // points the result stays at 1e9.
    double t = std::clamp(((p.lon - ax) * dx + (p.lat - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    double ex = ax + t * dx - p.lon, ey = ay + t * dy - p.lat;
    best = std::min(best, std::sqrt(ex * ex + ey * ey));
  }
  return best;
}

double coastRadius(double angle) {
  // The ripples add at most 0.035 + 0.025 and the noise at most 0.02, so the radius lies between
  // 0.29 and 0.45 degrees and the island stays inside the tile. The noise is sampled on a circle,
  // so the angles 0 and 2π give the same radius and the coast closes.
  return 0.37 + 0.035 * std::sin(3 * angle + 0.4) + 0.025 * std::sin(7 * angle + 1.3) +
         0.04 * (fractal(std::cos(angle) * 2 + 5, std::sin(angle) * 2 + 5, 7, 3) - 0.5);
}

// Height in metres; 0 is the sea.
double islandHeight(double lat, double lon) {
  // This uses the same angle convention as the coastline in makeLines, with longitude as x, so
  // that line follows exactly the edge where heights turn to 0.
  double dx = lon - 0.5, dy = lat - 0.5;
  double d = std::sqrt(dx * dx + dy * dy);
  double r = coastRadius(std::atan2(dy, dx));
  if (d >= r) return 0;
  double inland = (r - d) / r;  // 0 at the coast, 1 at the centre
  // The base height rises from 40 m at the coast to 300 m at the centre.
  double h = 40 + 260 * std::pow(inland, 0.8);
  for (const Hill& hill : kHills) {
    double hd = std::hypot(lat - hill.lat, lon - hill.lon) / hill.radius;
    // Each hill adds its full height at its centre and falls to 1/e of it one radius away.
    h += hill.height * std::exp(-hd * hd);
  }
  // The noise adds between -70 and +70 m.
  h += 140 * (fractal(lon * 14, lat * 14, 3, 5) - 0.5);
  double valley = distanceToPolyline({lat, lon}, kRiver, int(std::size(kRiver)));
  // On the river line the height is cut to a quarter; 0.03 degrees away the factor is already
  // about 0.72.
  h *= 1 - 0.75 * std::exp(-(valley * valley) / (0.03 * 0.03));
  double beach = std::min(1.0, (r - d) / 0.012);  // rise gently out of the sea
  // Land never drops below 1 m, even where the noise or the valley pushes h lower, so 0 is only
  // ever returned for the sea.
  return std::max(1.0, h * beach);
}

// Row 0 is the north edge at latitude 1 and column 0 is longitude 0. Rows are stored one after
// another from north to south, which is the order writeTile puts on disk.
std::vector<int16_t> makeTile() {
  std::vector<int16_t> tile(size_t(kGrid) * kGrid);
  for (int row = 0; row < kGrid; ++row) {
    double lat = 1.0 - row / 1200.0;
    for (int col = 0; col < kGrid; ++col) {
      double lon = col / 1200.0;
      tile[size_t(row) * kGrid + col] = int16_t(std::lround(islandHeight(lat, lon)));
    }
  }
  // A few voids on the steep slopes, as radar shadows leave them.
  const struct {
    int row, col, radius;
  } voids[] = {{420, 690, 9}, {360, 505, 6}, {700, 800, 5}, {300, 700, 4}};
  // Every disk lies well inside the grid, so the row and column indices stay in range. The value
  // -32768 marks a void, and writeMapPicture replaces any negative sample.
  for (const auto& v : voids)
    for (int r = -v.radius; r <= v.radius; ++r)
      for (int c = -v.radius; c <= v.radius; ++c)
        if (r * r + c * c <= v.radius * v.radius) tile[size_t(v.row + r) * kGrid + v.col + c] = -32768;
  return tile;
}

// ---------------------------------------------------------------- features
struct Feature {
  std::vector<LatLon> points;
  std::string name, featureClass, roadClass;
};

// Smooth bends between waypoints, so roads do not look ruled.
std::vector<LatLon> winding(std::initializer_list<LatLon> waypoints, uint32_t seed) {
  std::vector<LatLon> way(waypoints);
  std::vector<LatLon> out;
  for (size_t i = 0; i + 1 < way.size(); ++i) {
    LatLon a = way[i], b = way[i + 1];
    double len = std::hypot(b.lat - a.lat, b.lon - a.lon);
    int steps = std::max(2, int(len / 0.004));
    double nx = -(b.lat - a.lat) / len, ny = (b.lon - a.lon) / len;
    for (int s = 0; s < steps; ++s) {
      double t = double(s) / steps;
      double wiggle = 0.006 * std::sin(t * 3.14159265) * (valueNoise(t * 4 + i * 3, seed, seed) - 0.5);
      out.push_back({a.lat + (b.lat - a.lat) * t + ny * wiggle, a.lon + (b.lon - a.lon) * t + nx * wiggle});
    }
  }
  out.push_back(way.back());
  return out;
}

struct Place {
  const char* name;
  LatLon at;
};
// Each place lies exactly on a road waypoint, and winding keeps waypoints unmoved, so every marker
// sits on a road.
const Place kPlaces[] = {{"Port Kestra", {0.47, 0.18}},     {"Eastharbour", {0.52, 0.84}},
                         {"Northvale", {0.82, 0.50}},       {"Southbay", {0.17, 0.52}},
                         {"Highmoor", {0.66, 0.60}},        {"Millford", {0.38, 0.36}},
                         {"Caer Rh\xc3\xb4s", {0.29, 0.70}}};

// The order matters: writeRoute drives along lines[0], so the cross-island road must stay first.
// The seeds 11 to 16 give each line its own bends.
std::vector<Feature> makeLines() {
  std::vector<Feature> lines;
  // The main road the demo drive follows, west to east across the island.
  lines.push_back(
      {winding(
           {{0.47, 0.18}, {0.43, 0.27}, {0.38, 0.36}, {0.41, 0.48}, {0.46, 0.60}, {0.50, 0.72}, {0.52, 0.84}},
           11),
       "A1 Cross Island Road", "Road", "Primary Route"});
  lines.push_back({winding({{0.38, 0.36}, {0.29, 0.44}, {0.17, 0.52}}, 12), "B2 Southbay Road", "Road",
                   "Secondary Route"});
  lines.push_back({winding({{0.46, 0.60}, {0.56, 0.61}, {0.66, 0.60}, {0.75, 0.55}, {0.82, 0.50}}, 13),
                   "B3 Moor Road", "Road", "Secondary Route"});
  lines.push_back({winding({{0.50, 0.72}, {0.38, 0.73}, {0.29, 0.70}}, 14), "Caer Lane", "Road", "Unknown"});
  lines.push_back({winding({{0.47, 0.18}, {0.60, 0.22}, {0.72, 0.33}, {0.82, 0.50}}, 15), "North Coast Road",
                   "Road", "Secondary Route"});
  // River, railway and coastline.
  {
    // The river ends where it meets the sea.
    Feature river{{}, "River Kes", "River", ""};
    for (const LatLon& p : kRiver) {
      river.points.push_back(p);
      // The point that reached the sea is kept before the loop stops, so at most one river point
      // lies offshore.
      if (islandHeight(p.lat, p.lon) <= 0) break;
    }
    lines.push_back(river);
  }
  lines.push_back(
      {winding({{0.46, 0.19}, {0.36, 0.30}, {0.30, 0.45}, {0.33, 0.62}, {0.45, 0.78}, {0.51, 0.83}}, 16),
       "Island Railway", "Railroad", ""});
  Feature coast{{}, "", "Coastline", ""};
  // Angles 0 and 360 both appear, so the 361 points close the ring. Latitude takes the sine and
  // longitude the cosine, matching islandHeight.
  for (int i = 0; i <= 360; ++i) {
    double angle = i * 3.14159265358979 / 180.0;
    double r = coastRadius(angle);
    coast.points.push_back({0.5 + r * std::sin(angle), 0.5 + r * std::cos(angle)});
  }
  lines.push_back(coast);
  return lines;
}

// ---------------------------------------------------------------- file output
bool writeFile(const std::string& path, const void* data, size_t size) {
  std::u16string name = utf8ToUtf16(path);
  // CREATE_ALWAYS replaces any earlier file, which lets the tool run again over the same folder.
  HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, data, DWORD(size), &written, nullptr);
  CloseHandle(file);
  // Success needs one WriteFile call to write every byte.
  return ok && written == size;
}

// Builds binary files byte by byte. be32 writes big-endian, and le32, le16 and f64 write
// little-endian; f64 stores the double's raw bits. text pads with spaces or cuts to exactly width
// bytes.
struct Bytes {
  std::vector<uint8_t> data;
  void be32(int32_t v) {
    for (int s = 24; s >= 0; s -= 8) data.push_back(uint8_t(uint32_t(v) >> s));
  }
  void le32(int32_t v) {
    for (int s = 0; s < 32; s += 8) data.push_back(uint8_t(uint32_t(v) >> s));
  }
  void le16(int v) {
    data.push_back(uint8_t(v));
    data.push_back(uint8_t(v >> 8));
  }
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int s = 0; s < 64; s += 8) data.push_back(uint8_t(bits >> s));
  }
  void text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) data.push_back(i < s.size() ? uint8_t(s[i]) : uint8_t(' '));
  }
};

struct Box {
  // The box starts inverted, so the first add sets all four bounds.
  double xmin = 1e9, ymin = 1e9, xmax = -1e9, ymax = -1e9;
  void add(LatLon p) {
    xmin = std::min(xmin, p.lon), xmax = std::max(xmax, p.lon);
    ymin = std::min(ymin, p.lat), ymax = std::max(ymax, p.lat);
  }
};

// This is the shapefile main header: file code 9994, five unused words, the length in 16-bit
// words, version 1000, the shape type, then the XY box and zeroed Z and M ranges. That makes 100
// bytes, or 50 words.
void shapeHeader(Bytes& b, int fileWords, int type, const Box& box) {
  b.be32(9994);
  for (int i = 0; i < 5; ++i) b.be32(0);
  b.be32(fileWords);
  b.le32(1000);
  b.le32(type);
  b.f64(box.xmin), b.f64(box.ymin), b.f64(box.xmax), b.f64(box.ymax);
  for (int i = 0; i < 4; ++i) b.f64(0);
}

// Writes NAME.shp/.shx/.dbf/.cpg: one PolyLine (type 3) or Point (type 1) a feature.
bool writeShapefile(const std::string& base, const std::vector<Feature>& features, int type) {
  Box all;
  std::vector<Bytes> records;
  for (const Feature& f : features) {
    Bytes r;
    Box box;
    for (const LatLon& p : f.points) box.add(p), all.add(p);
    r.le32(type);
    if (type == 1) {
      r.f64(f.points[0].lon), r.f64(f.points[0].lat);
    } else {
      r.f64(box.xmin), r.f64(box.ymin), r.f64(box.xmax), r.f64(box.ymax);
      // Each polyline has a single part, and it starts at point 0.
      r.le32(1);
      r.le32(int32_t(f.points.size()));
      r.le32(0);
      for (const LatLon& p : f.points) r.f64(p.lon), r.f64(p.lat);
    }
    records.push_back(r);
  }
  Bytes shp, shx;
  int shpWords = 50, shxWords = 50 + 4 * int(records.size());
  for (const Bytes& r : records) shpWords += 4 + int(r.data.size()) / 2;
  shapeHeader(shp, shpWords, type, all);
  shapeHeader(shx, shxWords, type, all);
  // Offsets start after the 50-word header and grow by each record's 4-word header plus its
  // content.
  int offset = 50, number = 1;
  for (const Bytes& r : records) {
    int words = int(r.data.size()) / 2;
    shx.be32(offset), shx.be32(words);
    shp.be32(number++), shp.be32(words);
    shp.data.insert(shp.data.end(), r.data.begin(), r.data.end());
    offset += 4 + words;
  }
  // dBASE III table: NAME, F_CODE_DES, RTT_DESCRI, all character fields.
  const struct {
    const char* name;
    int length;
  } fields[] = {{"NAME", 24}, {"F_CODE_DES", 24}, {"RTT_DESCRI", 20}};
  Bytes dbf;
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  // With three fields the header is 32 + 96 + 1 = 129 bytes. Each record is 69 bytes: one deletion
  // flag followed by 24 + 24 + 20 bytes of text.
  int headerLength = 32 + 32 * int(std::size(fields)) + 1;
  dbf.data = {0x03, 126, 12, 14};
  dbf.le32(int32_t(features.size()));
  dbf.le16(headerLength);
  dbf.le16(recordLength);
  dbf.data.resize(32, 0);
  for (const auto& f : fields) {
    size_t start = dbf.data.size();
    dbf.data.resize(start + 32, 0);
    std::memcpy(&dbf.data[start], f.name, std::strlen(f.name));
    // Each field descriptor is 32 bytes, with its name zero-padded at the start, the type 'C' at
    // offset 11 and the length at offset 16.
    dbf.data[start + 11] = 'C';
    dbf.data[start + 16] = uint8_t(f.length);
  }
  // The byte 0x0D ends the descriptors, the leading space in each record marks it as not deleted,
  // and 0x1A ends the table.
  dbf.data.push_back(0x0D);
  for (const Feature& f : features) {
    dbf.data.push_back(' ');
    dbf.text(f.name, 24), dbf.text(f.featureClass, 24), dbf.text(f.roadClass, 20);
  }
  dbf.data.push_back(0x1A);
  const char cpg[] = "UTF-8\n";
  // The && chain stops at the first failed write, so any earlier files of the set stay on disk.
  // sizeof cpg - 1 leaves out the string's terminating zero.
  return writeFile(base + ".shp", shp.data.data(), shp.data.size()) &&
         writeFile(base + ".shx", shx.data.data(), shx.data.size()) &&
         writeFile(base + ".dbf", dbf.data.data(), dbf.data.size()) &&
         writeFile(base + ".cpg", cpg, sizeof cpg - 1);
}

bool writeTile(const std::string& path, const std::vector<int16_t>& tile) {
  std::vector<uint8_t> bytes(tile.size() * 2);
  for (size_t i = 0; i < tile.size(); ++i) {
    // The high byte comes first. Negative samples are written as their two's-complement bits, so
    // -32768 becomes 0x80 0x00.
    bytes[2 * i] = uint8_t(uint16_t(tile[i]) >> 8);
    bytes[2 * i + 1] = uint8_t(tile[i]);
  }
  return writeFile(path, bytes.data(), bytes.size());
}

bool writeBmp24(const std::string& path, const BitmapObject& bitmap) {
  int w = bitmap.width, h = bitmap.height;
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, stored as 16, while
  // 2000 gives 6000, which needs no padding. The 54-byte header is a 14-byte file header followed
  // by a 40-byte info header.
  int stride = (w * 3 + 3) & ~3;
  Bytes b;
  b.data = {'B', 'M'};
  b.le32(54 + stride * h), b.le32(0), b.le32(54);
  b.le32(40), b.le32(w), b.le32(h), b.le16(1), b.le16(24), b.le32(0), b.le32(stride * h);
  b.le32(2835), b.le32(2835), b.le32(0), b.le32(0);
  // Rows are written from the bottom up, with each pixel stored in blue, green, red order.
  for (int y = h - 1; y >= 0; --y) {
    const COLORREF* row = bitmap.row(y);
    for (int x = 0; x < w; ++x) {
      b.data.push_back(GetBValue(row[x]));
      b.data.push_back(GetGValue(row[x]));
      b.data.push_back(GetRValue(row[x]));
    }
    b.data.resize(b.data.size() + (stride - w * 3), 0);
  }
  return writeFile(path, b.data.data(), b.data.size());
}

// ---------------------------------------------------------------- map picture
COLORREF landColour(double h) {
  struct Stop {
    double h;
    int r, g, b;
  };
  static const Stop stops[] = {{0, 196, 214, 150},   {150, 150, 196, 120},  {400, 206, 198, 130},
                               {800, 170, 140, 100}, {1200, 150, 130, 120}, {1600, 240, 240, 240}};
  // Colours are interpolated linearly between stops. For h = 275, t is 0.5 between 150 and 400,
  // which gives RGB(178, 197, 125); anything above 1600 m returns the last colour.
  for (size_t i = 0; i + 1 < std::size(stops); ++i) {
    if (h <= stops[i + 1].h) {
      double t = (h - stops[i].h) / (stops[i + 1].h - stops[i].h);
      return RGB(int(stops[i].r + t * (stops[i + 1].r - stops[i].r)),
                 int(stops[i].g + t * (stops[i + 1].g - stops[i].g)),
                 int(stops[i].b + t * (stops[i + 1].b - stops[i].b)));
    }
  }
  return RGB(240, 240, 240);
}

// Longitude 0 to 1 maps to x 0 to 2000, and latitude 1 maps to y 0, so north is up. Values are
// truncated toward zero.
POINT toPicture(LatLon p) { return {LONG(p.lon * kPicture), LONG((1.0 - p.lat) * kPicture)}; }

void drawLine(HDC dc, const std::vector<LatLon>& points, int width, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    POINT seg[2] = {toPicture(points[i]), toPicture(points[i + 1])};
    Polyline(dc, seg, 2);
  }
  // The old pen is put back before the new one is deleted, so the device context never keeps a
  // deleted pen.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void drawLabel(HDC dc, LatLon at, const std::string& text, COLORREF colour) {
  POINT p = toPicture(at);
  std::u16string label = utf8ToUtf16(text);
  // The box is 160 pixels wide, centred on the point and starting 6 pixels below it. DT_CENTER
  // centres the text, which is converted from UTF-8 first.
  RECT r = {p.x - 80, p.y + 6, p.x + 80, p.y + 24};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextW(dc, label.c_str(), -1, &r, DT_CENTER);
}

// The same island as a topographic sheet would show it: resampled into UTM
// zone 31 N (the island lies west of its central meridian, so the sheet is
// turned against the lon/lat picture) and written as a GeoTIFF by GDAL.
bool writeUtmPicture(const std::string& path, HDC lonLatPicture) {
  constexpr int kSide = 1000;
  LonLatConversion utm;
  if (!utm.open("EPSG:32631")) return false;
  double west = 1e300, east = -1e300, south = 1e300, north = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    // Corner 0 is (lon 0, lat 0), corner 1 is (1, 0), corner 2 is (0, 1) and corner 3 is (1, 1).
    // Their projected extremes bound the sheet.
    double x = corner & 1, y = corner >> 1;
    if (!utm.toCrs(x, y)) return false;
    west = std::min(west, x), east = std::max(east, x), south = std::min(south, y),
    north = std::max(north, y);
  }
  // Rounding the larger span up to whole units per pixel lets a square of kSide pixels cover the
  // extent. The origin is then snapped to whole units.
  const double pixel = std::ceil(std::max(east - west, north - south) / kSide);
  const double geoTransform[6] = {std::floor(west), pixel, 0, std::ceil(north), 0, -pixel};
  std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      double lon = geoTransform[0] + (col + 0.5) * pixel, lat = geoTransform[3] - (row + 0.5) * pixel;
      COLORREF c = RGB(150, 190, 230);
      // Each output pixel centre is converted back to longitude and latitude. Keeping lon < 1 and
      // lat > 0 holds toPicture within 0 to 1999. Pixels that fail to convert, or fall outside the
      // square, stay sea blue.
      if (utm.toLonLat(lon, lat) && lon >= 0 && lon < 1 && lat > 0 && lat <= 1) {
        POINT p = toPicture({lat, lon});
        c = GetPixel(lonLatPicture, p.x, p.y);
      }
      uint8_t* out = &rgb[(size_t(row) * kSide + col) * 3];
      out[0] = GetRValue(c), out[1] = GetGValue(c), out[2] = GetBValue(c);
    }
  }
  // GDAL drivers must be registered before GDALGetDriverByName can find GTiff.
  GDALAllRegister();
  const char* options[] = {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR", "JPEG_QUALITY=80", "TILED=YES", nullptr};
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kSide, kSide, 3, GDT_Byte,
                               const_cast<char**>(options));
  if (!ds) return false;
  GDALSetGeoTransform(ds, const_cast<double*>(geoTransform));
  GDALSetProjection(ds, "EPSG:32631");
  int bands[3] = {1, 2, 3};
  // The buffer is pixel-interleaved: 3 bytes from one pixel to the next, kSide·3 from one row to
  // the next and 1 from one band to the next.
  bool ok = GDALDatasetRasterIO(ds, GF_Write, 0, 0, kSide, kSide, rgb.data(), kSide, kSide, GDT_Byte, 3,
                                bands, 3, kSide * 3, 1) == CE_None;
  // GDALClose writes the data out, so ok only covers the RasterIO step.
  GDALClose(ds);
  return ok;
}

// A sheet of the demo's map set: the island between `west` and `east`
// longitude and `south` and `north` latitude, in `crs` at `pixel` units a
// pixel; the parts of its rectangle outside that quadrangle are its collar,
// marked in a mask beside the JPEG-compressed pixels.
bool writeSheet(const std::string& path, HDC lonLatPicture, const char* crs, double pixel, double west,
                double east, double south, double north, bool collar) {
  LonLatConversion system;
  if (!system.open(crs)) return false;
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  // The quadrangle's edges curve once projected, so 41 points along each edge are converted. Side
  // 0 is the south edge, 1 the north, 2 the west and 3 the east.
  for (int k = 0; k <= 40; ++k) {
    for (int side = 0; side < 4; ++side) {
      const double t = k / 40.0;
      double x = side < 2 ? west + t * (east - west) : side == 2 ? west : east;
      double y = side == 0 ? south : side == 1 ? north : south + t * (north - south);
      if (!system.toCrs(x, y)) return false;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  // The origin is snapped to a multiple of pixel, so sheets in the same system fall on one grid;
  // ceil then sizes w and h to cover the far edges.
  const double geoTransform[6] = {std::floor(x0 / pixel) * pixel, pixel, 0,
                                  std::ceil(y1 / pixel) * pixel,  0,     -pixel};
  const int w = int(std::ceil((x1 - geoTransform[0]) / pixel)),
            h = int(std::ceil((geoTransform[3] - y0) / pixel));
  std::vector<uint8_t> rgb(size_t(w) * h * 3), mask(size_t(w) * h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      double lon = geoTransform[0] + (col + 0.5) * pixel, lat = geoTransform[3] - (row + 0.5) * pixel;
      COLORREF c = RGB(150, 190, 230);
      const bool known = system.toLonLat(lon, lat);
      const bool inside = known && lon >= west && lon <= east && lat >= south && lat <= north;
      // Collar pixels still take the picture's colour wherever it covers them. Only the mask
      // separates them from the sheet's own quadrangle.
      if (known && lon >= 0 && lon < 1 && lat > 0 && lat <= 1) {
        POINT p = toPicture({lat, lon});
        c = GetPixel(lonLatPicture, p.x, p.y);
      }
      uint8_t* out = &rgb[(size_t(row) * w + col) * 3];
      out[0] = GetRValue(c), out[1] = GetGValue(c), out[2] = GetBValue(c);
      mask[size_t(row) * w + col] = inside || !collar ? 255 : 0;
    }
  }
  GDALAllRegister();
  // Set globally before the dataset is created, this makes GDAL keep the mask inside the TIFF
  // rather than in a separate file.
  CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", "YES");
  const char* options[] = {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR", "JPEG_QUALITY=80", "TILED=YES", nullptr};
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), w, h, 3, GDT_Byte, const_cast<char**>(options));
  if (!ds) return false;
  GDALSetGeoTransform(ds, const_cast<double*>(geoTransform));
  GDALSetProjection(ds, crs);
  int bands[3] = {1, 2, 3};
  bool ok = GDALDatasetRasterIO(ds, GF_Write, 0, 0, w, h, rgb.data(), w, h, GDT_Byte, 3, bands, 3, w * 3,
                                1) == CE_None;
  if (collar) {
    // A per-dataset mask serves all three bands, and each step runs only if the ones before it
    // succeeded.
    ok = ok && GDALCreateDatasetMaskBand(ds, GMF_PER_DATASET) == CE_None;
    ok = ok && GDALRasterIO(GDALGetMaskBand(GDALGetRasterBand(ds, 1)), GF_Write, 0, 0, w, h, mask.data(), w,
                            h, GDT_Byte, 0, 0) == CE_None;
  }
  GDALClose(ds);
  return ok;
}

// The demo's map set: the island cut into four sheets where the drive
// crosses from one to the next (0.3 degrees east, 0.45 north), the western
// two in UTM zone 31 N (50 m a pixel, their collars masked) and the eastern
// two in degrees (about 55 m), over an overview in degrees (about 550 m)
// that reaches past the island on every side.
bool writeSheets(const std::string& folder, HDC lonLatPicture) {
  const std::string sheets = folder + "/sheets";
  // An existing folder is accepted, so the tool can run again.
  if (mkdir(sheets.c_str(), 0755) != 0 && errno != EEXIST) return false;
  constexpr double cutEast = 0.3, cutNorth = 0.45;
  // The degree sheets east of the cut are about 1400 pixels wide, 1100 tall for the northern sheet
  // and 900 for the southern one. The overview covers 1.5 degrees at 0.005, which is about 300
  // pixels a side.
  return writeSheet(sheets + "/nw-utm.tif", lonLatPicture, "EPSG:32631", 50, 0, cutEast, cutNorth, 1, true) &&
         writeSheet(sheets + "/sw-utm.tif", lonLatPicture, "EPSG:32631", 50, 0, cutEast, 0, cutNorth, true) &&
         writeSheet(sheets + "/ne.tif", lonLatPicture, "EPSG:4326", 0.0005, cutEast, 1, cutNorth, 1, false) &&
         writeSheet(sheets + "/se.tif", lonLatPicture, "EPSG:4326", 0.0005, cutEast, 1, 0, cutNorth, false) &&
         writeSheet(sheets + "/overview.tif", lonLatPicture, "EPSG:4326", 0.005, -0.25, 1.25, -0.25, 1.25,
                    false);
}

bool writeMapPicture(const std::string& folder, const std::vector<int16_t>& tile,
                     const std::vector<Feature>& lines) {
  HBITMAP bitmap = CreateBitmap(kPicture, kPicture, 1, 24, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  // Indices are truncated and clamped, so neighbours taken past the grid edge reuse the edge
  // sample. Void samples are rebuilt from islandHeight at the same grid point.
  auto heightAt = [&](double row, double col) {
    int r = std::clamp(int(row), 0, kGrid - 1), c = std::clamp(int(col), 0, kGrid - 1);
    int16_t v = tile[size_t(r) * kGrid + c];
    // A printed map has no radar voids.
    return v < 0 ? islandHeight(1.0 - r / 1200.0, c / 1200.0) : double(v);
  };
  for (int y = 0; y < kPicture; ++y) {
    // Pixel centres are mapped into the grid at 0.6 steps a pixel, so y = 0 gives row 0.3 and
    // reads sample row 0.
    double row = (y + 0.5) * 1200.0 / kPicture;
    for (int x = 0; x < kPicture; ++x) {
      double col = (x + 0.5) * 1200.0 / kPicture;
      double h = heightAt(row, col);
      COLORREF c;
      if (h <= 0) {
        c = RGB(150, 190, 230);
      } else {
        // Light from the north-west.
        double dzdx = heightAt(row, col + 1) - heightAt(row, col - 1);
        double dzdy = heightAt(row + 1, col) - heightAt(row - 1, col);
        // Height differences over two samples change the shade by 1 per 400 m, clamped to 0.55 to
        // 1.25. Flat ground gives 1.0 and a combined difference of -100 m gives 1.25.
        double shade = std::clamp(1.0 + (-dzdx - dzdy) / 400.0, 0.55, 1.25);
        COLORREF base = landColour(h);
        c = RGB(std::min(255, int(GetRValue(base) * shade)), std::min(255, int(GetGValue(base) * shade)),
                std::min(255, int(GetBValue(base) * shade)));
      }
      SetPixel(dc, x, y, c);
    }
  }
  // Water lines are drawn first, so rail and roads lie on top of them.
  for (const Feature& f : lines) {
    if (f.featureClass == "Coastline") drawLine(dc, f.points, 2, RGB(70, 110, 160));
    if (f.featureClass == "River") drawLine(dc, f.points, 3, RGB(40, 90, 200));
  }
  for (const Feature& f : lines) {
    if (f.featureClass == "Railroad") {
      drawLine(dc, f.points, 3, RGB(60, 60, 60));
      drawLine(dc, f.points, 1, RGB(240, 240, 240));
    }
    if (f.featureClass == "Road") {
      bool primary = f.roadClass == "Primary Route";
      // A darker, wider stroke goes down first and a narrower fill over it, which leaves a
      // one-pixel outline on each side: 7 and 5 pixels for primary roads, 5 and 3 for others.
      drawLine(dc, f.points, primary ? 7 : 5, RGB(90, 60, 40));
      drawLine(dc, f.points, primary ? 5 : 3, primary ? RGB(240, 170, 60) : RGB(255, 240, 150));
    }
  }
  for (const Place& p : kPlaces) {
    POINT c = toPicture(p.at);
    HBRUSH brush = CreateSolidBrush(RGB(180, 30, 30));
    HGDIOBJ old = SelectObject(dc, brush);
    // Draws an 11-by-11 square centred on the place.
    Rectangle(dc, c.x - 5, c.y - 5, c.x + 6, c.y + 6);
    SelectObject(dc, old);
    DeleteObject(brush);
    drawLabel(dc, p.at, p.name, RGB(20, 20, 20));
  }
  // The TIFF writers read colours from dc with GetPixel, so it may only be deleted after they
  // finish. The && chain stops at the first failed output.
  bool ok = writeBmp24(folder + "/home.bmp", *bitmap) && writeUtmPicture(folder + "/home-utm.tif", dc) &&
            writeSheets(folder, dc);
  DeleteDC(dc);
  DeleteObject(bitmap);
  char ndx[128];
  // The line holds the picture side twice; toPicture puts latitude 0, longitude 0 at (0, 2000) and
  // latitude 1, longitude 1 at (2000, 0).
  int n =
      std::snprintf(ndx, sizeof ndx, "0,%d,0.000000,0.000000,%d,0,1.000000,1.000000\n", kPicture, kPicture);
  return ok && writeFile(folder + "/home.ndx", ndx, size_t(n));
}

// ---------------------------------------------------------------- the drive

std::string nmeaAngle(double degrees, int degreeDigits) {
  // Gives whole degrees then decimal minutes, with the sign dropped. Latitude 0.47 with 2 degree
  // digits becomes "0028.2000", and longitude 0.18 with 3 becomes "00010.8000".
  double a = std::fabs(degrees);
  int d = int(a);
  double minutes = (a - d) * 60.0;
  char out[32];
  std::snprintf(out, sizeof out, "%0*d%07.4f", degreeDigits, d, minutes);
  return out;
}

bool writeRoute(const std::string& path, const std::vector<Feature>& lines,
                const std::vector<int16_t>& tile) {
  const std::vector<LatLon>& road = lines[0].points;  // the cross-island road
  // Holds the distance along the road in km at each point, used to find the segment for a distance
  // travelled.
  std::vector<double> along(road.size(), 0.0);
  for (size_t i = 1; i < road.size(); ++i) {
    double dlat = (road[i].lat - road[i - 1].lat) * kKmPerDegree;
    double dlon = (road[i].lon - road[i - 1].lon) * kKmPerDegree;
    along[i] = along[i - 1] + std::hypot(dlat, dlon);
  }
  std::string out;
  // The map set's headless demo feeds every tenth fix through a script port,
  // so the drive crosses its sheet edges in a few seconds.
  std::string script =
      "# The demo's map set without a display (written by make_demo): the island cut into\n"
      "# four sheets, the western two in UTM zone 31 N and the eastern two in degrees, over\n"
      "# an overview, loaded as one map; every tenth fix of the drive, which crosses from\n"
      "# sheet to sheet. Screenshots into ../demo-out/.\n"
      "answer chooser sheets/overview.tif\ncommand 40150\ncommand 40139\ncommand 40027\n";
  double travelled = 0;
  size_t segment = 0;
  uint32_t seed = 99;
  for (int second = 0; second < 1800; ++second) {
    // Speed varies between 27.5 and 62.5 km/h, and one second at that speed adds kmh / 3600 km.
    double kmh = 45 + 15 * std::sin(second / 90.0) + 5 * (valueNoise(second / 20.0, 1, seed) - 0.5);
    travelled += kmh / 3600.0;
    while (segment + 2 < road.size() && along[segment + 1] < travelled) ++segment;
    double t = std::clamp((travelled - along[segment]) / (along[segment + 1] - along[segment]), 0.0, 1.0);
    LatLon p{road[segment].lat + t * (road[segment + 1].lat - road[segment].lat),
             road[segment].lon + t * (road[segment + 1].lon - road[segment].lon)};
    // A few metres of receiver noise.
    p.lat += (lattice(second, 3, seed) - 0.5) * 0.00004;
    p.lon += (lattice(second, 4, seed) - 0.5) * 0.00004;
    // atan2 of the longitude and latitude differences makes 0 north and 90 east. Adding 360 before
    // fmod maps the course into [0, 360).
    double course = std::fmod(
        std::atan2(road[segment + 1].lon - road[segment].lon, road[segment + 1].lat - road[segment].lat) *
                180.0 / 3.14159265358979 +
            360.0,
        360.0);
    int row = std::clamp(int((1.0 - p.lat) * 1200), 0, kGrid - 1),
        col = std::clamp(int(p.lon * 1200), 0, kGrid - 1);
    // Sea and void samples count as 0 before the 1.5 m is added.
    double altitude = std::max<int>(0, tile[size_t(row) * kGrid + col]) + 1.5;
    int clock = 10 * 3600 + second;  // from 10:00:00 UTC
    char time[16], body[160];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", clock / 3600, clock / 60 % 60, clock % 60);
    std::string lat = nmeaAngle(p.lat, 2), lon = nmeaAngle(p.lon, 3);
    // The satellite count runs from 7 to 11 and changes once a minute; HDOP runs from 0.8 to 1.4
    // and changes every 30 seconds.
    int satellites = 7 + int(lattice(second / 60, 5, seed) * 4);
    double hdop = 0.8 + lattice(second / 30, 6, seed) * 0.6;
    std::snprintf(body, sizeof body, "GPGGA,%s,%s,N,%s,E,1,%02d,%.1f,%.1f,M,0.0,M,,", time, lat.c_str(),
                  lon.c_str(), satellites, hdop, altitude);
    out += withNmeaChecksum(body) + "\r\n";
    if (second % 10 == 0 && second <= 1300)
      script += "port 0 read \"" + withNmeaChecksum(body) + "\\r\\n\"\nidle 1\n";
    if (second == 500) script += "screenshot ../demo-out/map-set-1.png\n";
    if (second == 1300)
      script +=
          "screenshot ../demo-out/map-set-2.png\ncommand 40034\nidle 1\nscreenshot "
          "../demo-out/map-set-zoomed-out.png\n";
    // Dividing by 1.852 turns km/h into knots.
    std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,N,%s,E,%.1f,%.1f,141226,,,A", time, lat.c_str(),
                  lon.c_str(), kmh / 1.852, course);
    out += withNmeaChecksum(body) + "\r\n";
    // PDOP is HDOP + 0.6 and VDOP is HDOP + 0.3, with a fixed satellite list.
    std::snprintf(body, sizeof body, "GPGSA,A,3,02,05,09,12,15,18,21,25,,,,,%.1f,%.1f,%.1f", hdop + 0.6, hdop,
                  hdop + 0.3);
    out += withNmeaChecksum(body) + "\r\n";
    std::snprintf(
        body, sizeof body, "GPGSV,1,1,04,02,%02d,045,42,05,%02d,120,39,09,%02d,210,44,12,%02d,300,37",
        30 + second / 120 % 40, 55 - second / 200 % 20, 20 + second / 150 % 30, 70 - second / 90 % 30);
    out += withNmeaChecksum(body) + "\r\n";
  }
  // With no slash, npos + 1 wraps to 0, so the script is written with no folder before its name.
  const size_t slash = path.find_last_of('/');
  const std::string sheetsScript = path.substr(0, slash + 1) + "headless-sheets.kscript";
  return writeFile(path, out.data(), out.size()) && writeFile(sheetsScript, script.data(), script.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo OUTPUT_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  std::vector<int16_t> tile = makeTile();
  std::vector<Feature> lines = makeLines();
  std::vector<Feature> places;
  // Each place becomes a one-point feature of class Settlement, for the type-1 shapefile.
  for (const Place& p : kPlaces) places.push_back({{p.at}, p.name, "Settlement", ""});
  // Outputs are written in this order and stop at the first failure. Exit code 1 then signals
  // failure, while 2 marks a wrong argument count.
  bool ok = writeTile(folder + "/home.hgt", tile) && writeShapefile(folder + "/home", lines, 3) &&
            writeShapefile(folder + "/places", places, 1) && writeMapPicture(folder, tile, lines) &&
            writeRoute(folder + "/route.nmea", lines, tile);
  if (!ok) {
    std::fprintf(stderr, "make_demo: could not write the demo files into %s\n", folder.c_str());
    return 1;
  }
  std::printf("demo written to %s\n", folder.c_str());
  return 0;
}
