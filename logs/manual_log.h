#pragma once

#include "platform/platform.h"

INT_PTR ManualLogDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
