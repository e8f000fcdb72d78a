/*
 * One global record of the map view's state. It starts at a 320 by 240 screen, zoom 1 and a clear
 * pending, and the marker bitmaps and their device contexts start empty.
 */
#pragma once

#include "platform/platform.h"

struct ViewState {
  int32_t screenWidth = 320;
  int32_t screenHeight = 240;
  float zoom = 1.0f;
  int clearPending = 1;
  int invert = 0;
  int trackOn = 0;
  int smallCursor = 0;
  int showAutologPending = 0;
  int32_t centerX = 0;
  int32_t centerY = 0;
  int32_t penDownX = 0, penDownY = 0;
  int32_t penX = 0, penY = 0;
  HBITMAP fixMarker = nullptr, noFixMarker = nullptr, fixMarkerSmall = nullptr, noFixMarkerSmall = nullptr;
  HDC fixMarkerDc = nullptr, noFixMarkerDc = nullptr, fixMarkerSmallDc = nullptr,
      noFixMarkerSmallDc = nullptr;
};
extern ViewState viewState;
