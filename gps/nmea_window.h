#pragma once

#include <cstddef>

#include "platform/platform.h"

// The window's log for the whole run, appended to at each opening.
constexpr size_t nmeaLogRoom = 40000;
extern WCHAR nmeaLog[nmeaLogRoom];

INT_PTR nmeaOutputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
