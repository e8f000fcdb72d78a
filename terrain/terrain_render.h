#pragma once

#include "platform/platform.h"

bool renderTerrain(HWND owner, LPCWSTR path);
bool makeTerrainOverview(HWND owner);
bool drawTerrainView();
// The SRTM commands that draw: stop the GPS, clear the fix, restore, render.
void terrainDrawCommand(HWND window);

// Where one relief drawing goes: eye angle terms, the grid window around the
// view centre, the texture scales and the box corner on the canvas.
struct TerrainFrame {
  float sinE = 0, cosE = 0, hs = 0;
  int32_t row0 = 0, col0 = 0;
  float xs = 0, ys = 0;
  int32_t left = 0, top = 0;
};
// False when the calibration has no scale on an axis (equal control pixels).
bool terrainFrame(TerrainFrame& frame);
