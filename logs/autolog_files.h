/*
 * Declares the autolog path, the save and load confirmation dialogs, and the file writer and
 * reader.
 */
#pragma once

#include "platform/platform.h"

extern WCHAR autologPath[260];
INT_PTR AutologSaveDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AutologLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool writeAutologFile(HWND owner, LPCWSTR path);
bool readAutologFile(HWND owner, LPCWSTR path);
