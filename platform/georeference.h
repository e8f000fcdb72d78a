// Georeferencing and pictures that GDAL reads for the map: GeoTIFF, nautical
// charts, world files beside a picture, OziExplorer calibrations.
#pragma once

#include <string>

#include "platform/platform.h"

struct PICTUREGEOREFERENCE {
  double geoTransform[6];  // pixel corner to map coordinates, GDAL order
  std::string crs;         // WKT; empty when the file names no system
};

// TRUE when the picture carries georeferencing (its own tags, ground control
// points, or a world file or .aux.xml beside it).
BOOL SHGetPictureGeoreference(LPCWSTR path, PICTUREGEOREFERENCE* georeference);
// True for a tile set or GeoPackage that holds vector layers and no raster
// (vector tiles): it cannot be shown as a map.
bool pictureHoldsOnlyVectors(LPCWSTR path);
// An OziExplorer .map calibration; FALSE when it holds too few usable points.
BOOL SHReadOziCalibration(LPCWSTR path, PICTUREGEOREFERENCE* georeference);

// A conversion between WGS 84 longitude/latitude and a coordinate system (WKT,
// a PROJ string or "EPSG:n"), axes in easting/northing order. Null when the
// system is unusable (unknown, local, another body) or the module that knows
// coordinate systems is missing.
void* SHOpenLonLatConversion(const char* crs);
// toCrs: longitude/latitude to the system, else back. FALSE where the system
// has no answer.
BOOL SHConvertLonLat(void* conversion, BOOL toCrs, double* x, double* y);
void SHCloseLonLatConversion(void* conversion);
