// The latest position from the receiver.
#pragma once

#include "platform/platform.h"

struct GpsFix {
  int32_t hasFix = 0;  // the last GGA sentence had a fix; cleared by every receive step
  // The GGA fields as received, each cut to its room.
  char timeText[12] = {};         // hhmmss.ss, UTC
  char latitudeText[16] = {};     // ddmm.mmmm
  char northSouth[4] = {};        // "N" or "S"
  char longitudeText[12] = {};    // dddmm.mmmm
  char eastWest[4] = {};          // "E" or "W"
  char qualityText[8] = {};       // "0" for no fix
  WCHAR fixText[60] = u"no fix";  // the fix as the manual log writes it
  float latitude = 0.0f;          // signed decimal degrees, north positive
  float longitude = 0.0f;         // signed decimal degrees, east positive
};
extern GpsFix gpsFix;
