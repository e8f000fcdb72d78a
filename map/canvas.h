#pragma once

#include "platform/platform.h"

bool loadMapPicture(HWND owner);
bool fileExists(LPCWSTR path);
void restoreCanvas(HWND window);
