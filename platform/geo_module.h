// What the platform asks of its GDAL and PROJ module. The module is loaded
// the first time a georeferenced map or a projected layer needs it, so a
// start-up that never sees one does not pay for linking the two libraries
// and the hundred they bring. Plain C types only across the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A raster opened for reading by windows, by one thread.
struct GeoRasterInfo {
  int width;
  int height;
  // The file holds vector layers and no raster (vector tiles, a vector
  // GeoPackage); set when the open fails for that reason.
  bool vectorOnly;
  // A tile set or mosaic (MBTiles, GeoPackage, VRT), never read whole.
  bool tileSet;
};

struct GeoSheetHeader {
  int width;
  int height;
  // From the file, its GCPs or a world file beside it; the WKT (given back to
  // freeText) is empty when the file names no system.
  bool georeferenced;
  double geoTransform[6];
  char* wkt;
  bool vectorOnly;
};

// A sheet of a mosaic, in the order it is drawn: the first that covers a
// pixel shows there.
struct GeoMosaicSheet {
  const char* path;
  const char* const* siblings;  // null-terminated: the files GDAL may open beside it
  const char* crs;              // the sheet's system (WKT or "EPSG:n")
  double geoTransform[6];
  // Where it lies in the grid's pixels (left, top, right, bottom), a little
  // wide; and how many of its pixels span one grid pixel.
  double box[4];
  double detail;
};

struct GeoMosaic {
  const char* crs;  // the grid's system
  double geoTransform[6];
  int width;
  int height;
  const GeoMosaicSheet* sheets;
  int sheetCount;
};

struct GeoModule {
  int version;
  // `siblings` (null-terminated) names the files of the picture's folder that
  // GDAL may open beside it, each a regular file of a sensible size: GDAL
  // never looks for any other, so a FIFO or a huge file named like a world
  // file or an .aux.xml cannot hang or swell the load.
  // The pixel transform (GDAL order) and the system as WKT, which the caller
  // gives back to freeText; the WKT is empty when the file names no system.
  // A .prj beside the picture is found among the siblings in any letter case.
  bool (*readGeoreference)(const char* path, const char* const* siblings, double geoTransform[6], char** wkt);
  bool (*readOziCalibration)(const char* path, double geoTransform[6], char** wkt);
  void (*freeText)(char* text);
  // WGS 84 longitude/latitude to a system and back, axes easting/northing;
  // null when the system is unusable.
  void* (*openConversion)(const char* crs);
  void (*closeConversion)(void* conversion);
  bool (*convert)(void* conversion, bool toCrs, double* x, double* y);
  // Geodesics on the WGS 84 ellipsoid: distance in metres and azimuths in
  // degrees clockwise from north, at each end.
  void (*geodesicInverse)(double lat1, double lon1, double lat2, double lon2, double* s12, double* azi1,
                          double* azi2);
  void (*geodesicDirect)(double lat1, double lon1, double azi1, double s12, double* lat2, double* lon2,
                         double* azi2);
  // Rasters read whole or by windows: `ownFormats` also opens BMP, PNG and
  // JPEG; `siblings` as for readGeoreference. False for a file the module's
  // formats do not read.
  void* (*openRaster)(const char* path, bool ownFormats, const char* const* siblings, GeoRasterInfo* info);
  // The window [x, x + w) x [y, y + h) averaged down (or from overviews) to
  // outW x outH pixels of 0x00BBGGRR, rows `stride` pixels apart.
  bool (*readRaster)(void* raster, int x, int y, int w, int h, int outW, int outH, uint32_t* out,
                     size_t stride);
  void (*closeRaster)(void* raster);

  // Map sets. A sheet's header only: size, pixel transform and system;
  // false when no raster opens (vectorOnly set for a file of vector layers).
  bool (*readSheetHeader)(const char* path, const char* const* siblings, GeoSheetHeader* header);
  // Many sheets shown as one raster in one grid; each thread opens its own.
  void* (*openMosaic)(const GeoMosaic* mosaic);
  bool (*readMosaic)(void* mosaic, int x, int y, int w, int h, int outW, int outH, uint32_t* out,
                     size_t stride);
  void (*closeMosaic)(void* mosaic);
};

// The module's one entry point.
const GeoModule* kestraGeoModule();
}

constexpr int kGeoModuleVersion = 6;

// The module, loaded by the first call; null when it cannot be (the reason
// went to stderr).
const GeoModule* geoModule();
constexpr const char* kGeoModuleEntry = "kestraGeoModule";
