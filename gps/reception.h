#pragma once

#include "gps/nmea_framing.h"
#include "platform/platform.h"

// What the receive steps carry from one to the next. Times are GetTickCount
// milliseconds.
struct Reception {
  LineAssembler lines;   // a sentence not yet complete
  DWORD fixTick = 0;     // the newest GGA with a fix
  DWORD dataTick = 0;    // the newest byte received, or "Go"
  int32_t dataLost = 0;  // the read failed or nothing came for a while: the status strip says so
};
