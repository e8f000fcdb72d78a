#pragma once

#include "platform/platform.h"

void showTripInfo(HWND window);
