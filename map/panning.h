#pragma once

#include "platform/platform.h"

void onKeyDown(HWND window, int key);
void onPenDown(HWND window, int column, int row);
void onPenMove(HWND window, int column, int row);
void onPenUp(HWND window, int column, int row);
