// How the relief is drawn, as the SRTM menu sets it.
#pragma once

#include <cstdint>

struct TerrainView {
  float eyeAngle = 60.0f;     // degrees above the horizon
  int32_t heightScale = 1;    // vertical exaggeration
  int32_t terrainZoom = 1;    // canvas pixels per grid step
  int32_t renderMode = 1;     // 1 colour, 2 lit gray, 3 colour wire, 4 draped map, 5 lit wire
  int32_t viewDirection = 1;  // 1 north, 2 east, 3 south, 4 west
};
extern TerrainView terrainView;
