#pragma once

#include "core/map_calibration.h"
#include "platform/platform.h"

// The overview map of the loaded tile on a new 600 x 600 canvas, with the
// calibration that fits it.
bool makeTerrainOverview(HWND owner);
// The relief window around the view centre, drawn onto the map canvas.
bool drawTerrainView();

// Where one relief drawing goes: eye angle terms, the grid window around the
// view centre, the texture scales and the box corner on the canvas.
struct TerrainFrame {
  float sinE = 0, cosE = 0, hs = 0;
  int32_t row0 = 0, col0 = 0;
  float xs = 0, ys = 0;
  int32_t left = 0, top = 0;
  float lat = 0, lon = 0;  // the position under the view centre
};
// False when the calibration has no scale on an axis (equal control pixels).
bool terrainFrame(TerrainFrame& frame);

// The calibration of the 600 x 600 overview of the tile whose south-west
// corner is (lat, lon): control point 1 at the lower left pixel, point 2 at
// the upper right one, 1200/1201 of a degree north and east of it.
MapCalibration overviewCalibration(double lat, double lon);
