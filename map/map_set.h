// Map sets: many sheets shown as one map. Each sheet is placed on the earth
// from its header, the most detailed sheet under a point gives the grid the
// set is shown in (its system and pixel size), and every pixel of that grid
// shows the most detailed sheet that covers it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "map/map_projection.h"
#include "platform/map_sheets.h"

// The set on the canvas: how many sheets it shows, 0 while the canvas is no set.
struct MapSet {
  int sheets = 0;
  MapSetGrid grid;
};
extern MapSet mapSet;

// A set ready to be shown.
struct MapSetPlan {
  MapSetGrid grid;
  std::vector<MapSetSheet> sheets;                    // finest first
  std::shared_ptr<const GeoreferencedMap> placement;  // the grid's
  // The grid pixel of the point that chose it (the fix, or the set's centre).
  double focusColumn = 0, focusRow = 0;
  // Sheets left out (their paths): no usable system, or no place on the earth.
  std::vector<std::string> unplaceable;
};

enum class MapSetOutcome { Ready, NoSheets, TooLarge };

// The plan for these sheets (each with its georeferencing, or a
// two-point calibration turned into one): the grid is that of the most
// detailed sheet under `focus` (longitude, latitude), or under the set's
// centre when focus is null.
MapSetOutcome planMapSet(const std::vector<MapSheetHeader>& sheets, const double* focus, MapSetPlan& plan);

// A two-point calibration as the pixel transform it stands for, in WGS 84
// longitude and latitude.
void twoPointGeoTransform(const MapCalibration& c, double geoTransform[6]);
