// Placeholders until the terrain lands; delete this file when it does.
#include "terrain/terrain_render.h"
#include "terrain/terrain_tile.h"
#include "terrain/terrain_view.h"
#include "terrain/tile_loader.h"

// Default-constructed globals: the tile starts with no samples and tileLoaded 0, and the texture
// has neither a bitmap nor a device context.
TerrainTile terrainTile;
TerrainTexture terrainTexture;
TerrainView terrainView;
// Each function below ignores its arguments and gives false, zero or nothing; tileSample answers
// height 0 for every cell.
INT_PTR TerrainLoadDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }
bool chooseTerrainFile(HWND) { return false; }
bool loadTerrainTile(HWND, LPCWSTR) { return false; }
int16_t tileSample(int, int) { return 0; }
bool renderTerrain(HWND, LPCWSTR) { return false; }
bool makeTerrainOverview(HWND) { return false; }
bool drawTerrainView() { return false; }
void terrainDrawCommand(HWND) {}
