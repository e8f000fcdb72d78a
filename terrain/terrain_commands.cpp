// The SRTM menu's commands: the confirmation dialog, the chooser, reading the
// tile file, and load-then-draw.
#include "terrain/terrain_commands.h"

#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/serial_link.h"
#include "core/terrain_tile.h"
#include "map/canvas.h"
#include "terrain/terrain_render.h"
#include "terrain/tile_loader.h"

namespace {

// Fits the callback form confirmDialog takes and drops the chooser's result, since
// chooseTerrainFile has already shown its own error boxes.
void chooseTerrainFileFrom(HWND dialog) { chooseTerrainFile(dialog); }

}  // namespace

// Frees and clears the previous samples first, so a failed read below leaves the tile unloaded
// rather than holding freed memory.
bool loadTerrainTile(HWND owner, LPCWSTR path) {
  if (terrainTile.sampleData) LocalFree(terrainTile.sampleData);
  terrainTile.sampleData = nullptr;
  terrainTile.sampleSize = 0;
  terrainTile.tileLoaded = 0;

  FileImage file;
  // No tile is larger than a 1 arc-second one, so nothing larger is read.
  if (!readWholeFile(path, file, fineTileBytes) || !readTerrainTile(file.data, file.size, path, terrainTile))
    return false;

  // The texture is remade only after a good read; drawTerrainView copies 240 x 240 texels into it
  // and stretches them from it.
  freeCanvasBitmap(terrainTexture.dc, terrainTexture.bitmap);
  HBITMAP texture = CreateBitmap(240, 240, 1, 24, nullptr);
  if (!texture) {
    MessageBoxW(owner, u"Can't create texture bmp file. Not enough memory? ", u"SRTMfile", MB_OK);
    return false;
  }
  terrainTexture.bitmap = texture;
  terrainTexture.dc = CreateCompatibleDC(nullptr);
  // The bitmap stays selected into the memory DC, so later drawing through terrainTexture.dc lands
  // in it.
  SelectObject(terrainTexture.dc, reinterpret_cast<HGDIOBJ>(texture));
  return true;
}

bool chooseTerrainFile(HWND owner) {
  if (!chooseFile(owner, u"(*.hgt)\0*.hgt\0", terrainTile.tilePath, OFN_EXPLORER | OFN_CREATEPROMPT)) {
    MessageBoxW(owner, u"can't find SRTM file", u"Error", MB_OK);
    return false;
  }
  // Forces a terminator into the buffer's last slot, whatever the chooser wrote.
  terrainTile.tilePath[259] = 0;
  // Clearing tileLoaded makes renderTerrain read the newly chosen file instead of redrawing the
  // old tile.
  terrainTile.tileLoaded = 0;
  if (!renderTerrain(owner, terrainTile.tilePath)) {
    MessageBoxW(owner, u"can't read SRTM file", u"Error", MB_OK);
    return false;
  }
  return true;
}

INT_PTR TerrainLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return confirmDialog(dialog, message, wParam, chooseTerrainFileFrom);
}

bool renderTerrain(HWND owner, LPCWSTR path) {
  // A tile is read only when none is loaded; with no map canvas the overview is built, otherwise
  // the relief is drawn over the map.
  if (terrainTile.tileLoaded == 0 && !loadTerrainTile(owner, path)) return false;
  if (mapCanvas.mapLoaded == 0) return makeTerrainOverview(owner);
  return drawTerrainView();
}

void terrainDrawCommand(HWND window) {
  // Reading stops and the fix is cleared before the canvas is restored and the relief is drawn
  // over it.
  serialLink.running = 0;
  gpsFix.hasFix = 0;
  restoreCanvas(window);
  renderTerrain(window, terrainTile.tilePath);
}
