#pragma once

#include "platform/platform.h"

void onKeyDown(HWND window, int key);
void onPenDown(HWND window, int column, int row);
void onPenMove(HWND window, int column, int row);
void onPenUp(HWND window, int column, int row);
// Back to a position (the last fix) after panning; nothing when it lies off the map.
void centreOnPosition(HWND window, float latitude, float longitude);
