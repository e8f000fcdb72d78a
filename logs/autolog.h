#pragma once

#include "platform/platform.h"

// The recording step, run by placeFix for an on-map fix; 1 when the buffer restarts.
int recordFix(float latitude, float longitude, const char* timeText);
// Empties the log; recording switch, interval and skip counter stay.
void clearAutologPoints();
