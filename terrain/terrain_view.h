/*
 * Settings of the relief drawing: eye angle, height scale, zoom, mode and direction.
 */
#pragma once

#include <cstdint>

struct TerrainView {
  float eyeAngle = 60.0f;
  int32_t heightScale = 1;
  int32_t terrainZoom = 1;
  int32_t renderMode = 1;
  int32_t viewDirection = 1;
};
extern TerrainView terrainView;
