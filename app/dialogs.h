// The common dialog helpers every dialog of the program uses.
#pragma once

#include "platform/platform.h"

// Opens dialog `dialogId` of the program's resources modally over `window`.
INT_PTR runDialog(HWND window, int dialogId, DLGPROC proc);
// Centres a dialog over its parent's client area, never at negative coordinates.
void centreDialog(HWND dialog);
// The program's open-file chooser, titled "Open File", over a 260-character
// path buffer that starts from the last choice and receives the new one.
bool chooseFile(HWND owner, LPCWSTR filter, LPWSTR path, DWORD flags);
