// Height and shade colours of the terrain drawings.
#pragma once

#include "platform/platform.h"

// Height in metres (callers pass h >= 0) to the fixed height ramp.
COLORREF elevationColour(int16_t h);
// Gray level, 255 and above being white.
COLORREF grayColour(int v);
// The shade of a lit cell: facing value times 125, divided by the height scale.
int shadeOf(float facing, int32_t heightScale);
