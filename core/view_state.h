// What the window shows of the map canvas, and the position markers.
#pragma once

#include "platform/platform.h"

struct ViewState {
  int32_t screenWidth = 320;
  int32_t screenHeight = 240;
  float zoom = 1.0f;     // canvas pixels per screen pixel: 2 shows twice as much
  int clearPending = 1;  // the next paint whitens the window first
  int invert = 0;
  int trackOn = 0;             // each paint with a fix copies the screen back into the canvas
  int smallCursor = 0;         // 2-pixel markers instead of 6-pixel ones
  int showAutologPending = 0;  // the next paint draws the autolog's points on the canvas
  // The canvas pixel at the middle of the window.
  int32_t centerX = 0;
  int32_t centerY = 0;
  // Where the stylus went down and where it is now, in window pixels.
  int32_t penDownX = 0, penDownY = 0;
  int32_t penX = 0, penY = 0;
  // The markers, loaded by the first paint.
  HBITMAP fixMarker = nullptr, noFixMarker = nullptr, fixMarkerSmall = nullptr, noFixMarkerSmall = nullptr;
  HDC fixMarkerDc = nullptr, noFixMarkerDc = nullptr, fixMarkerSmallDc = nullptr,
      noFixMarkerSmallDc = nullptr;
};
extern ViewState viewState;
