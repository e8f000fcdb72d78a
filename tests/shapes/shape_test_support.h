// Shared helpers of the shape layer tests: fixture paths, a small writer of
// shapefile sets for the cases no ordinary writer produces, canvas access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shape_settings.h"
#include "platform/platform.h"
#include "platform/raster_internal.h"
#include "platform/script/transcript.h"
#include "shapes/shape_reader.h"
#include "core/shape_settings.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_files.h"

namespace shapetest {

// Builds a path under the source tree's tests/shapes/fixtures folder from the KESTRA_SOURCE_DIR
// macro.
inline std::string fixture(const std::string& name) {
  return std::string(KESTRA_SOURCE_DIR) + "/tests/shapes/fixtures/" + name;
}

// Overwrites s[at..at+3] most significant byte first and never appends, so s must already be long
// enough; 9994 (0x270A) becomes 00 00 27 0A.
inline void putBig32(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(uint32_t(v) >> (24 - 8 * i));
}
// Copies the value in host byte order, which gives the little-endian field only on a little-endian
// host.
inline void putLittle32(std::string& s, size_t at, int32_t v) { std::memcpy(&s[at], &v, 4); }
inline int32_t big32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | uint8_t(s[at + i]);
  return int32_t(v);
}

inline std::string little32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string littleDouble(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

struct XY {
  double x, y;
};

// Record contents (without the 8-byte record header).
inline std::string pointContent(double x, double y) {
  // Shape type 1 followed by x and y, 20 bytes in all.
  return little32(1) + littleDouble(x) + littleDouble(y);
}
inline std::string nullContent() { return little32(0); }
inline std::string pointZContent(double x, double y, double z) {
  // Shape type 11 with x, y, z and a measure of zero, 36 bytes.
  return little32(11) + littleDouble(x) + littleDouble(y) + littleDouble(z) + littleDouble(0);
}
inline std::string multiPointContent(const std::vector<XY>& points) {
  // Shape type 8; the 32-byte bounding box is left all zero, followed by the point count and the
  // x,y pairs.
  std::string s = little32(8) + std::string(32, '\0') + little32(int32_t(points.size()));
  for (const XY& p : points) s += littleDouble(p.x) + littleDouble(p.y);
  return s;
}
inline std::string partsContent(int type, const std::vector<int32_t>& parts, const std::vector<XY>& points) {
  // The caller picks the type; each entry of parts is the index of that part's first point.
  std::string s = little32(type) + std::string(32, '\0') + little32(int32_t(parts.size())) +
                  little32(int32_t(points.size()));
  for (int32_t p : parts) s += little32(p);
  for (const XY& p : points) s += littleDouble(p.x) + littleDouble(p.y);
  return s;
}

// Writes a shapefile set from record contents and a table of text fields.
struct SetWriter {
  // Copied into both the .shp and the .shx header.
  double box[4] = {0, 0, 8, 8};  // Xmin, Ymin, Xmax, Ymax
  std::vector<std::string> records;
  std::vector<std::pair<std::string, int>> fields;  // name, width
  std::vector<std::vector<std::string>> rows;

  std::string shp, shx, dbf;

  // The .shp and the .shx share one 100-byte header: file code 9994 big-endian at byte 0, version
  // 1000 little-endian at byte 28, and the box at byte 36. All lengths and offsets are counted in
  // 16-bit words.
  void build() {
    std::string header(100, '\0');
    putBig32(header, 0, 9994);
    putLittle32(header, 28, 1000);
    for (int i = 0; i < 4; ++i) std::memcpy(&header[36 + 8 * i], &box[i], 8);
    shp = header;
    shx = header;
    for (size_t i = 0; i < records.size(); ++i) {
      std::string rh(8, '\0');
      putBig32(rh, 0, int32_t(i + 1));
      // Content length in words, without the 8-byte record header; a 20-byte point content gives
      // 10.
      putBig32(rh, 4, int32_t(records[i].size() / 2));
      std::string entry(8, '\0');
      // The offset is taken before this record is appended, so it points at the record's own
      // header. The first one is 50 (100 bytes / 2).
      putBig32(entry, 0, int32_t(shp.size() / 2));
      putBig32(entry, 4, int32_t(records[i].size() / 2));
      shx += entry;
      shp += rh + records[i];
    }
    // Whole file length in words at byte 24, written once all records are in. One point record
    // gives 100 + 8 + 20 = 128 bytes, which is 64 words.
    putBig32(shp, 24, int32_t(shp.size() / 2));
    putBig32(shx, 24, int32_t(shx.size() / 2));

    // Starts at 1 for the deletion flag byte that leads each row.
    int recordLength = 1;
    for (auto& f : fields) recordLength += f.second;
    // A 32-byte header, 32 bytes per field descriptor and one 0x0D terminator; two fields give 97.
    int headerLength = 32 + 32 * int(fields.size()) + 1;
    dbf.assign(32, '\0');
    // Version byte 3 and the row count at byte 4. Header and record lengths are stored low byte
    // first at bytes 8 and 10.
    dbf[0] = 3;
    putLittle32(dbf, 4, int32_t(rows.size()));
    dbf[8] = char(headerLength & 0xFF);
    dbf[9] = char(headerLength >> 8);
    dbf[10] = char(recordLength & 0xFF);
    dbf[11] = char(recordLength >> 8);
    for (auto& f : fields) {
      std::string d(32, '\0');
      // Names longer than 11 bytes are cut; the rest of the name area stays zero. Every field is
      // type 'C' with its width at byte 16.
      std::memcpy(&d[0], f.first.data(), std::min<size_t>(f.first.size(), 11));
      d[11] = 'C';
      d[16] = char(f.second);
      dbf += d;
    }
    dbf += '\r';
    for (auto& row : rows) {
      // A blank flag marks the row as live. Each value is padded with blanks or cut to its field
      // width, and missing cells become all blanks.
      dbf += ' ';
      for (size_t k = 0; k < fields.size(); ++k) {
        std::string v = k < row.size() ? row[k] : "";
        v.resize(size_t(fields[k].second), ' ');
        dbf += v;
      }
    }
    // 0x1A closes the table.
    dbf += '\x1a';
  }

  // Writes base.shp, base.shx and base.dbf (building first if needed).
  std::string write(const std::string& dir, const std::string& base) {
    // Builds only while .shp is still empty, so changes to the records after the first write or
    // build are not picked up.
    if (shp.empty()) build();
    writeFile(dir + "/" + base + ".shp", shp);
    writeFile(dir + "/" + base + ".shx", shx);
    writeFile(dir + "/" + base + ".dbf", dbf);
    return dir + "/" + base + ".shp";
  }
};

// Copies a fixture set to a scratch folder so a test can spoil it.
inline std::string copySet(const std::string& dir, const std::string& base, const std::string& shpName = "") {
  // shpName gives the main file another name while .shx and .dbf keep the base name. With default
  // options, copy_file throws if the target already exists.
  std::string main = shpName.empty() ? base + ".shp" : shpName;
  std::filesystem::copy_file(fixture(main), dir + "/" + main);
  std::filesystem::copy_file(fixture(base + ".shx"), dir + "/" + base + ".shx");
  std::filesystem::copy_file(fixture(base + ".dbf"), dir + "/" + base + ".dbf");
  return dir + "/" + main;
}

// Back to the start-up state of the map and the shape settings.
inline void resetMapState() { resetProgramState(); }

inline COLORREF canvasPixel(int x, int y) { return GetPixel(mapCanvas.pictureDc, x, y); }
inline int canvasWidth() { return mapCanvas.pictureDc->bitmap->width; }
inline int canvasHeight() { return mapCanvas.pictureDc->bitmap->height; }

// How many pixels of the canvas inside [x0, x1) x [y0, y1) are not black.
inline int litPixels(int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      COLORREF c = canvasPixel(x, y);
      // Black and CLR_INVALID, which GetPixel returns outside the bitmap, are both skipped. A
      // rectangle reaching past the canvas therefore counts only lit pixels inside it.
      if (c != 0 && c != CLR_INVALID) ++n;
    }
  return n;
}

}  // namespace shapetest
