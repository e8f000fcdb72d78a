#pragma once

#include "platform/platform.h"

INT_PTR nmeaOutputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
