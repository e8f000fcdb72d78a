// The SRTM menu's commands: loading a tile and the drawings they start.
#pragma once

#include "platform/platform.h"

INT_PTR TerrainLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseTerrainFile(HWND owner);
// Reads the tile file at `path` into terrainTile and makes the texture.
bool loadTerrainTile(HWND owner, LPCWSTR path);
// Loads the tile if none is, then draws the overview (no map yet) or the relief.
bool renderTerrain(HWND owner, LPCWSTR path);
// The SRTM commands that draw: stop the GPS, clear the fix, restore, render.
void terrainDrawCommand(HWND window);
