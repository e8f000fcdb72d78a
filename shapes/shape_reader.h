#pragma once

#include "platform/platform.h"

INT_PTR ShapeLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseShapeFile(HWND owner);
bool loadShapeLayer(HWND owner, LPCWSTR path);
void reverseBytes(int count, unsigned char* bytes);
