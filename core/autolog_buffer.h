// The automatic log: fixes kept in three parallel arrays.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct AutologBuffer {
  float latitudes[5000] = {};   // signed decimal degrees, north positive
  float longitudes[5000] = {};  // signed decimal degrees, east positive
  float times[5000] = {};       // the fix's UTC time as hhmmss.ss read as a number
  int32_t count = 0;            // points held
  int32_t maxIndex = 4999;      // past this the log starts over
  int32_t interval = 10;        // every interval-th on-map fix is kept
  int enabled = 1;
  int32_t skipCounter = 0;  // fixes passed over since the last one kept
};
extern AutologBuffer autologBuffer;
// The autolog file last chosen; the chooser starts from it.
extern WCHAR autologPath[260];
