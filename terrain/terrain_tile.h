/*
 * Shared state of the loaded SRTM tile: its path, samples, south-west origin, load flag and relief
 * texture.
 */
#pragma once

#include "platform/platform.h"

struct TerrainTile {
  WCHAR tilePath[260] = u"home.hgt";
  BYTE* sampleData = nullptr;
  DWORD sampleSize = 0;
  float originLat = 0.0f;
  float originLon = 0.0f;
  int tileLoaded = 0;
};
extern TerrainTile terrainTile;

struct TerrainTexture {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
};
extern TerrainTexture terrainTexture;
