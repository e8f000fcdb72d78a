// Georeferencing and pictures that GDAL reads for the map: GeoTIFF, nautical
// charts, world files beside a picture, OziExplorer calibrations.
#pragma once

#include <string>

#include "platform/platform.h"

struct PictureGeoreference {
  double geoTransform[6];  // pixel corner to map coordinates, GDAL order
  std::string crs;         // WKT; empty when the file names no system
  // Set when a georeferencing file beside the picture cannot be read (not a
  // regular file, or far too large): its name, as it is in the folder.
  std::string unreadableFile;
};

// True when the picture carries georeferencing (its own tags, ground control
// points, or a world file or .aux.xml beside it). False with unreadableFile
// set when one of the files it would come from cannot be read.
bool getPictureGeoreference(LPCWSTR path, PictureGeoreference* georeference);
// True for a tile set or GeoPackage that holds vector layers and no raster
// (vector tiles): it cannot be shown as a map.
bool pictureHoldsOnlyVectors(LPCWSTR path);
// An OziExplorer .map calibration; false when it holds too few usable points.
bool readOziCalibration(LPCWSTR path, PictureGeoreference* georeference);

// A conversion between WGS 84 longitude/latitude and a coordinate system (WKT,
// a PROJ string or "EPSG:n"), axes in easting/northing order. Null when the
// system is unusable (unknown, local, another body) or the module that knows
// coordinate systems is missing.
void* openLonLatConversion(const char* crs);
// toCrs: longitude/latitude to the system, else back. False where the system
// has no answer.
bool convertLonLat(void* conversion, bool toCrs, double* x, double* y);
void closeLonLatConversion(void* conversion);
