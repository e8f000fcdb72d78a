// Reading an SRTM tile from its file image, and the samples the drawings read.
#pragma once

#include "core/terrain_tile.h"
#include "platform/platform.h"

// The grid as the drawing reads it: 1201 rows of 1201 big-endian samples.
constexpr int tileSize = 1201;
constexpr DWORD tileBytes = 2884802;       // 3 arc-second file
constexpr DWORD fineTileBytes = 25934402;  // 1 arc-second file, read at every third sample
constexpr int fineTileSize = 3601;

// Fills `tile` from a file image and the file's name: the samples (a new
// LocalAlloc'd grid, every third sample of a 1 arc-second file) and the
// origin. Only the two grid sizes are taken; false leaves `tile` unloaded.
// The tile's earlier samples are not freed here.
bool readTerrainTile(const BYTE* image, DWORD size, LPCWSTR name, TerrainTile& tile);
int16_t tileSample(int row, int column);

// South-west corner of the tile from the last 11 characters of its path
// (N45E006.hgt); a shorter path gives 0, 0.
void tileOriginFromPath(LPCWSTR path, float& originLat, float& originLon);
