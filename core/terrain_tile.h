// The loaded SRTM tile and the texture the draped relief is drawn from.
#pragma once

#include "platform/platform.h"

struct TerrainTile {
  WCHAR tilePath[260] = u"home.hgt";
  BYTE* sampleData = nullptr;  // 1201 x 1201 big-endian int16 heights in metres, LocalAlloc'd
  DWORD sampleSize = 0;        // bytes of sampleData
  // South-west corner in whole degrees, from the tile's name.
  float originLat = 0.0f;
  float originLon = 0.0f;
  int tileLoaded = 0;
};
extern TerrainTile terrainTile;

struct TerrainTexture {
  HBITMAP bitmap = nullptr;  // 240 x 240, the map under the relief window
  HDC dc = nullptr;
};
extern TerrainTexture terrainTexture;
