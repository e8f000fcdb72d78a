#pragma once

#include "platform/platform.h"

INT_PTR TerrainLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseTerrainFile(HWND owner);
bool loadTerrainTile(HWND owner, LPCWSTR path);
int16_t tileSample(int row, int column);
