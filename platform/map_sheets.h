// Map sets: the georeferenced sheets under a folder, found from their headers
// only, and one bitmap that shows them all in one grid, read by windows.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct MapSheetHeader {
  std::string path;                   // UTF-8
  std::vector<std::string> siblings;  // the files beside it that GDAL may read
  int width = 0, height = 0;
  // Georeferencing of the file's own (tags, GCPs, a world file): the pixel
  // transform in GDAL order and the system as WKT, empty when none is named.
  bool georeferenced = false;
  double geoTransform[6] = {};
  std::string crs;
  // Otherwise the two-point calibration beside a BMP, PNG or JPEG.
  std::string calibrationPath;
};

struct MapSheetFolder {
  std::vector<MapSheetHeader> sheets;  // in path order
  // Files named like sheets that GDAL cannot open, relative to the folder.
  std::vector<std::string> unreadable;
};

// The sheets in `folder` and its sub-folders: GeoTIFFs, charts, raster tile
// sets, and BMP, PNG and JPEG pictures with a world file or a .ndx beside
// them. Regular files only; symbolic links to folders are not followed.
// False when the folder cannot be read or georeferenced maps are unavailable.
bool findMapSheets(LPCWSTR folder, MapSheetFolder& found);

// The grid a set is shown in: a system, a pixel transform and a size.
struct MapSetGrid {
  std::string crs;
  double geoTransform[6] = {};
  int width = 0, height = 0;
};

struct MapSetSheet {
  std::string path;
  std::vector<std::string> siblings;
  std::string crs;
  double geoTransform[6] = {};
  double box[4] = {};   // left, top, right, bottom in grid pixels, a little wide
  double detail = 1.0;  // sheet pixels across one grid pixel
};

// A bitmap of the grid's size whose pixels come from the sheets, each pixel
// from the first (in the order given) whose valid data covers it, paper
// white where none does. Null when the sheets cannot be read at all.
HBITMAP createMapSetBitmap(const MapSetGrid& grid, const std::vector<MapSetSheet>& sheets);

// Forgets what was drawn on a bitmap read by windows, which then shows its
// source again; false for a bitmap that holds its pixels itself.
bool forgetMapDrawing(HBITMAP bitmap);
