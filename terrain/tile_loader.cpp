// The SRTM tile: load command, chooser, reading, origin and sample access.
#include "terrain/tile_loader.h"

#include <cstdlib>

#include "app/dialogs.h"
#include "terrain/terrain_render.h"
#include "terrain/terrain_tile.h"

TerrainTile terrainTile;
TerrainTexture terrainTexture;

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

void releaseTexture() {
  if (terrainTexture.dc) DeleteDC(terrainTexture.dc);
  if (terrainTexture.bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(terrainTexture.bitmap));
  terrainTexture.dc = nullptr;
  terrainTexture.bitmap = nullptr;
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

bool loadTerrainTile(HWND owner, LPCWSTR path) {
  if (terrainTile.sampleData) LocalFree(terrainTile.sampleData);
  terrainTile.sampleData = nullptr;
  terrainTile.sampleSize = 0;
  terrainTile.tileLoaded = 0;

  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;

  // Only the two grids the drawing can show are taken; anything else would be
  // read with the wrong row length or past its end.
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (high != 0 || (size != tileBytes && size != fineTileBytes)) {
    CloseHandle(file);
    return false;
  }
  BYTE* grid = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, tileBytes + 1));
  if (!grid) {
    CloseHandle(file);
    return false;
  }
  DWORD got = 0;
  if (size == tileBytes) {
    if (ReadFile(file, grid, size, &got, nullptr)) grid[size] = 0;
  } else {
    BYTE* fine = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, size_t(size) + 1));
    if (!fine) {
      LocalFree(grid);
      CloseHandle(file);
      return false;
    }
    ReadFile(file, fine, size, &got, nullptr);
    decimateFineTile(fine, grid);
    LocalFree(fine);
  }

  tileOriginFromPath(path, terrainTile.originLat, terrainTile.originLon);
  CloseHandle(file);
  terrainTile.sampleData = grid;
  terrainTile.sampleSize = tileBytes;
  terrainTile.tileLoaded = 1;

  releaseTexture();
  HBITMAP texture = CreateBitmap(240, 240, 1, 24, nullptr);
  if (!texture) {
    MessageBoxW(owner, u"Can't create texture bmp file. Not enough memory? ", u"SRTMfile", MB_OK);
    return false;
  }
  terrainTexture.bitmap = texture;
  terrainTexture.dc = CreateCompatibleDC(nullptr);
  SelectObject(terrainTexture.dc, reinterpret_cast<HGDIOBJ>(texture));
  return true;
}

bool chooseTerrainFile(HWND owner) {
  if (!chooseFile(owner, u"(*.hgt)\0*.hgt\0", terrainTile.tilePath, OFN_EXPLORER | OFN_CREATEPROMPT)) {
    MessageBoxW(owner, u"can't find SRTM file", u"Error", MB_OK);
    return false;
  }
  terrainTile.tilePath[259] = 0;
  terrainTile.tileLoaded = 0;
  if (!renderTerrain(owner, terrainTile.tilePath)) {
    MessageBoxW(owner, u"can't read SRTM file", u"Error", MB_OK);
    return false;
  }
  return true;
}

INT_PTR TerrainLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    centreDialog(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDYES:
      chooseTerrainFile(dialog);
      EndDialog(dialog, IDYES);
      return TRUE;
    case IDNO: EndDialog(dialog, IDNO); return TRUE;
    // A close request or Escape would otherwise leave the dialog open for good.
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}
