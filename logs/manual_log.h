#pragma once

#include "platform/platform.h"

// The notebook, kept for the whole run.
extern WCHAR manualLogText[40000];
extern int32_t manualLogEntryCount;
extern WCHAR manualLogReadPath[260];
extern WCHAR manualLogSavePath[260];

INT_PTR ManualLogDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Append a file's bytes to, or write the notebook as, 8-bit Latin-1 text.
bool appendTextFile(LPCWSTR path);
bool writeTextFile(LPCWSTR path);
