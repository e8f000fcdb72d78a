// Georeferenced pictures written in the test set-up: GeoTIFFs by GDAL, world
// files, OziExplorer calibrations and a nautical chart written by hand.
#pragma once

#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pattern.h"
#include "tests/support/test_files.h"

// Every call shares one scratch folder, made on the first call and kept for the rest of the run.
inline std::string georefScratch(const std::string& name) {
  static const ScratchFolder folder{"georef"};
  return folder.path(name);
}

// The size is in the file name, so two pictures share a path only when they have the same size,
// and a repeat call rewrites that file.
inline std::string writePatternBmp(int w, int h) {
  const std::string path = georefScratch("pattern-" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
  writeFile(path, patternBmp(w, h));
  return path;
}

// Reads in 64 KiB pieces; a file that cannot be opened gives the same empty string as an empty
// file.
inline std::string readAll(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// Takes any text OSRSetFromUserInput accepts, such as an EPSG code, and gives its WKT, or an empty
// string when either step fails.
inline std::string wktFor(const char* srs) {
  OGRSpatialReferenceH s = OSRNewSpatialReference(nullptr);
  std::string out;
  char* wkt = nullptr;
  if (OSRSetFromUserInput(s, srs) == OGRERR_NONE && OSRExportToWkt(s, &wkt) == OGRERR_NONE) out = wkt;
  CPLFree(wkt);
  OSRDestroySpatialReference(s);
  return out;
}

// A picture whose pixels tell where they are; `geoTransform` null writes none.
inline bool writeGdalPicture(const std::string& path, const char* driver, int w, int h, int bands,
                             const double* geoTransform, const std::string& wkt,
                             std::vector<const char*> options = {}) {
  // The pixels are filled in a memory dataset and then copied through `driver`, so one path serves
  // every driver GDALCreateCopy accepts.
  GDALAllRegister();
  GDALDriverH mem = GDALGetDriverByName("MEM");
  GDALDatasetH src = GDALCreate(mem, "", w, h, bands, GDT_Byte, nullptr);
  std::vector<uint8_t> row(static_cast<size_t>(w));
  for (int b = 1; b <= bands; ++b)
    for (int y = 0; y < h; ++y) {
      // Band 1 holds the column, band 2 the row and any later band their sum, each wrapped by
      // uint8_t: in band 3, pixel (300, 10) holds 310 mod 256 = 54.
      for (int x = 0; x < w; ++x) row[size_t(x)] = uint8_t(b == 1 ? x : b == 2 ? y : x + y);
      if (GDALRasterIO(GDALGetRasterBand(src, b), GF_Write, 0, y, w, 1, row.data(), w, 1, GDT_Byte, 0, 0) !=
          CE_None)
        return false;
    }
  // The six coefficients of GDAL's affine geotransform; null leaves the picture without one.
  if (geoTransform) GDALSetGeoTransform(src, const_cast<double*>(geoTransform));
  if (!wkt.empty()) GDALSetProjection(src, wkt.c_str());
  // GDAL reads the options as a list that ends at a null pointer.
  options.push_back(nullptr);
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), src, FALSE,
                                    const_cast<char**>(options.data()), nullptr, nullptr);
  GDALClose(src);
  if (!out) return false;
  GDALClose(out);
  return true;
}

// Whole degrees, then minutes, then the hemisphere letter: -3.5 with 'E' and 'W' gives "   3,
// 30.000000,W".
inline std::string degreesMinutes(double v, char positive, char negative) {
  char text[64];
  double a = std::fabs(v);
  int d = int(a);
  std::snprintf(text, sizeof text, "%4d,%10.6f,%c", d, (a - d) * 60.0, v < 0 ? negative : positive);
  return text;
}

// A picture position (column, row) and its longitude and latitude in degrees.
struct ControlPoint {
  double column, row, lon, lat;
};

// Longitude and latitude of a point in UTM zone 31 N.
inline bool utm31ToLonLat(double easting, double northing, double& lon, double& lat) {
  OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr), wgs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(utm, 32631);
  OSRImportFromEPSG(wgs, 4326);
  // Without this, EPSG:4326 would give latitude first; with it, the transformed x is longitude and
  // y is latitude.
  OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(utm, wgs);
  // The transform works in place, so `lon` and `lat` are set even on failure and then hold the
  // untransformed easting and northing.
  bool ok = t && OCTTransform(t, 1, &easting, &northing, nullptr);
  lon = easting;
  lat = northing;
  if (t) OCTDestroyCoordinateTransformation(t);
  OSRDestroySpatialReference(utm);
  OSRDestroySpatialReference(wgs);
  return ok;
}

// An OziExplorer calibration in UTM zone 31 N with its points in degrees.
inline std::string oziMapText(const std::string& image, const std::vector<ControlPoint>& points, int w,
                              int h) {
  std::string t =
      "OziExplorer Map Data File Version 2.2\r\nTest sheet\r\n" + image +
      "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n"
      "Magnetic Variation,,,E\r\n"
      "Map Projection,(UTM) Universal Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
  // There are always 30 point lines; those past `points.size()` stay blank, and columns and rows
  // are cut to whole numbers.
  for (size_t i = 0; i < 30; ++i) {
    char head[64];
    std::snprintf(head, sizeof head, "Point%02zu,xy,", i + 1);
    t += head;
    if (i < points.size()) {
      const ControlPoint& p = points[i];
      char xy[64];
      std::snprintf(xy, sizeof xy, "%5d,%5d,in, deg,", int(p.column), int(p.row));
      // Each point gives its latitude before its longitude.
      t += xy + degreesMinutes(p.lat, 'N', 'S') + "," + degreesMinutes(p.lon, 'E', 'W') +
           ", grid,   ,           ,           ,N\r\n";
    } else {
      t += "     ,     ,in, deg,    ,        ,N,    ,        ,W, grid,   ,           ,           ,N\r\n";
    }
  }
  t += "Projection Setup,,,,,,,,,,\r\nMap Feature = MF ; Map Comment = MC     These follow if they exist\r\n"
       "Track File = TF      These follow if they exist\r\nMoving Map Parameters = MM?    These follow if "
       "they "
       "exist\r\nMM0,Yes\r\nMMPNUM,4\r\n";
  t += "IWH,Map Image Width/Height," + std::to_string(w) + "," + std::to_string(h) + "\r\n";
  return t;
}

// A nautical chart in BSB/KAP form: text header, then rows of run-length
// coded palette indices, then the table of row offsets.
inline std::string kapBytes(int w, int h, const std::vector<ControlPoint>& refs) {
  std::string t = "! test chart\r\nVER/3.0\r\nBSB/NA=TEST CHART,NU=1,RA=" + std::to_string(w) + "," +
                  std::to_string(h) + ",DU=254\r\n";
  t += "KNP/SC=25000,GD=WGS84,PR=MERCATOR,PP=52.0,PI=UNKNOWN,SP=UNKNOWN,SK=0.0,TA=90.0,UN=METRES,SD=UNKNOWN,"
       "DX=10.0,DY=10.0\r\n";
  t += "RGB/1,255,255,255\r\nRGB/2,0,0,0\r\nRGB/3,255,0,0\r\nRGB/4,0,0,255\r\n";
  for (size_t i = 0; i < refs.size(); ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "REF/%zu,%d,%d,%.8f,%.8f\r\n", i + 1, int(refs[i].column),
                  int(refs[i].row), refs[i].lat, refs[i].lon);
    t += line;
  }
  t += "DTM/0.0,0.0\r\n";
  // 0x1A and a NUL end the text header; the next byte gives the bits per pixel.
  t += '\x1a';
  t += '\0';
  const int bits = 3;
  t += char(bits);
  std::vector<uint32_t> offsets;
  for (int y = 0; y < h; ++y) {
    offsets.push_back(uint32_t(t.size()));
    int line = y + 1;
    if (line >= 128) t += char(0x80 | (line >> 7));
    t += char(line & 0x7F);
    // The palette index 1 to 4 sits in the top three bits, and the four colours step every 8
    // pixels across and down: pixel (8, 0) has index 2, written 0x20.
    for (int x = 0; x < w; ++x) t += char(((1 + (x / 8 + y / 8) % 4) << (7 - bits)));
    t += '\0';
  }
  // The table of row start offsets comes after the last row, each offset as four big-endian bytes,
  // and the table's own offset ends the file.
  uint32_t table = uint32_t(t.size());
  auto bigEndian = [&](uint32_t v) {
    for (int k = 3; k >= 0; --k) t += char((v >> (8 * k)) & 0xFF);
  };
  for (uint32_t o : offsets) bigEndian(o);
  bigEndian(table);
  return t;
}

// Positions through GDAL's own transformer, the reference the map must meet.
class GdalReference {
 public:
  // If the file does not open, no transformer is made and ok() is false.
  GdalReference(const std::string& path, bool toWgs84, const char* sourceSystem = nullptr) {
    GDALAllRegister();
    ds = GDALOpen(path.c_str(), GA_ReadOnly);
    std::vector<const char*> options;
    // Without this option the outer coordinates stay in the dataset's own system, not in degrees.
    if (toWgs84) options.push_back("DST_SRS=EPSG:4326");
    if (sourceSystem) options.push_back(sourceSystem);
    options.push_back(nullptr);
    if (ds) transformer = GDALCreateGenImgProjTransformer2(ds, nullptr, const_cast<char**>(options.data()));
  }
  ~GdalReference() {
    if (transformer) GDALDestroyGenImgProjTransformer(transformer);
    if (ds) GDALClose(ds);
  }
  // The destructor frees both handles, so a copy would free them a second time.
  GdalReference(const GdalReference&) = delete;
  GdalReference& operator=(const GdalReference&) = delete;
  bool ok() const { return transformer != nullptr; }
  // Turns outer coordinates into a picture position; they are degrees only when the object was
  // built with `toWgs84`.
  bool toPixel(double lon, double lat, double& column, double& row) const {
    return run(true, lon, lat, column, row);
  }
  bool toLonLat(double column, double row, double& lon, double& lat) const {
    return run(false, column, row, lon, lat);
  }

 private:
  // The point is transformed in place with z at 0; a failed call or a failed point returns false
  // and leaves the outputs untouched.
  bool run(bool dstToSrc, double x, double y, double& outX, double& outY) const {
    double z = 0;
    int success = 0;
    if (!GDALGenImgProjTransform(transformer, dstToSrc, 1, &x, &y, &z, &success) || !success) return false;
    outX = x;
    outY = y;
    return true;
  }
  GDALDatasetH ds = nullptr;
  void* transformer = nullptr;
};
