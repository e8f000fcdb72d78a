/*
 * The GGA reading: field texts, hasFix, a fix text reading "no fix" before any fix, and the signed
 * position.
 */
#pragma once

#include "platform/platform.h"

struct GpsFix {
  int32_t hasFix = 0;
  char timeText[12] = {};
  char latitudeText[16] = {};
  char northSouth[4] = {};
  char longitudeText[12] = {};
  char eastWest[4] = {};
  char qualityText[8] = {};
  WCHAR fixText[60] = u"no fix";
  float latitude = 0.0f;
  float longitude = 0.0f;
};
extern GpsFix gpsFix;
