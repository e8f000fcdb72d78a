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
// An OziExplorer .map calibration; FALSE when it holds too few usable points.
BOOL SHReadOziCalibration(LPCWSTR path, PICTUREGEOREFERENCE* georeference);
