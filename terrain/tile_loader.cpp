// The SRTM tile: reading its file image, its origin and sample access.
#include "terrain/tile_loader.h"

#include <cstdlib>
#include <cstring>

namespace {

size_t textLength(LPCWSTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Copies `count` characters from `from`, each cut to its low 8 bits, as a C text.
float numberAt(LPCWSTR from, int count) {
  char text[4] = {};
  for (int i = 0; i < count; ++i) text[i] = char(from[i] & 0xFF);
  return float(atof(text));
}

// Keeps every third sample of every third row: a 1 arc-second grid becomes
// exactly the 3 arc-second grid of the same tile.
void decimateFineTile(const BYTE* fine, BYTE* grid) {
  for (int r = 0; r < tileSize; ++r) {
    const BYTE* from = fine + size_t(3 * r) * fineTileSize * 2;
    BYTE* to = grid + size_t(r) * tileSize * 2;
    for (int k = 0; k < tileSize; ++k) {
      to[2 * k] = from[6 * k];
      to[2 * k + 1] = from[6 * k + 1];
    }
  }
}

}  // namespace

void tileOriginFromPath(LPCWSTR path, float& originLat, float& originLon) {
  originLat = 0.0f;
  originLon = 0.0f;
  size_t length = textLength(path);
  if (length < 11) return;
  LPCWSTR name = path + length - 11;
  float lat = numberAt(name + 1, 2);
  float lon = numberAt(name + 4, 3);
  char latLetter = char(name[0] & 0xFF);
  char lonLetter = char(name[3] & 0xFF);
  if (latLetter == 'S' || latLetter == 's') lat = -lat;
  if (lonLetter == 'W' || lonLetter == 'w') lon = -lon;
  originLat = lat;
  originLon = lon;
}

int16_t tileSample(int row, int column) {
  if (!terrainTile.sampleData || row < 0 || column < 0 || row >= tileSize || column >= tileSize) return 0;
  const BYTE* at = terrainTile.sampleData + (size_t(row) * tileSize + size_t(column)) * 2;
  return int16_t(uint16_t(at[0] << 8 | at[1]));
}

bool readTerrainTile(const BYTE* image, DWORD size, LPCWSTR name, TerrainTile& tile) {
  tile.sampleData = nullptr;
  tile.sampleSize = 0;
  tile.tileLoaded = 0;
  // Only the two grids the drawing can show are taken; anything else would be
  // read with the wrong row length or past its end.
  if (size != tileBytes && size != fineTileBytes) return false;
  BYTE* grid = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, tileBytes + 1));
  if (!grid) return false;
  if (size == tileBytes) {
    std::memcpy(grid, image, size);
  } else {
    decimateFineTile(image, grid);
  }
  tileOriginFromPath(name, tile.originLat, tile.originLon);
  tile.sampleData = grid;
  tile.sampleSize = tileBytes;
  tile.tileLoaded = 1;
  return true;
}
