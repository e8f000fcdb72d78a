// The common dialog helpers every dialog of the program uses.
#pragma once

#include "platform/platform.h"

// Opens dialog `dialogId` of the program's resources modally over `window`.
INT_PTR runDialog(HWND window, int dialogId, DLGPROC proc);
// Centres a dialog over its parent's client area, never at negative coordinates.
void centreDialog(HWND dialog);
