// The dialog helpers every subsystem uses.
#pragma once

#include "platform/platform.h"

// Opens dialog `dialogId` of the program's resources modally over `window`.
INT_PTR runDialog(HWND window, int dialogId, DLGPROC proc);
// Centres a dialog over its parent's client area, never at negative coordinates.
void centreDialog(HWND dialog);
// The program's open-file chooser, titled "Open File", over a 260-character
// path buffer that starts from the last choice and receives the new one.
bool chooseFile(HWND owner, LPCWSTR filter, LPWSTR path, DWORD flags);
// The Yes/No dialog in front of a load or save: centred when it opens, `onYes`
// with the dialog as owner on Yes, then closed; No, Escape and the close box
// (IDCANCEL) close it without acting, since it would otherwise stay open for good.
INT_PTR confirmDialog(HWND dialog, UINT message, WPARAM wParam, void (*onYes)(HWND));
// Shows (SW_SHOW) or hides (SW_HIDE) the system's task bar.
void showTaskBar(int command);
