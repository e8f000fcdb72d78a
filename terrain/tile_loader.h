#pragma once

#include "platform/platform.h"

INT_PTR TerrainLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseTerrainFile(HWND owner);
bool loadTerrainTile(HWND owner, LPCWSTR path);
int16_t tileSample(int row, int column);

// The grid as the drawing reads it: 1201 rows of 1201 big-endian samples.
constexpr int tileSize = 1201;
constexpr DWORD tileBytes = 2884802;         // 3 arc-second file
constexpr DWORD fineTileBytes = 25934402;    // 1 arc-second file, read at every third sample
constexpr int fineTileSize = 3601;
// South-west corner of the tile from the last 11 characters of its path
// (N45E006.hgt); a shorter path gives 0, 0.
void tileOriginFromPath(LPCWSTR path, float& originLat, float& originLon);
