#pragma once

#include "platform/platform.h"

bool renderTerrain(HWND owner, LPCWSTR path);
bool makeTerrainOverview(HWND owner);
bool drawTerrainView();
// The SRTM commands that draw: stop the GPS, clear the fix, restore, render.
void terrainDrawCommand(HWND window);
