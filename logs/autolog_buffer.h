/*
 * Three parallel 5000-entry fix arrays, with fill count, recording switch and sampling interval.
 */
#pragma once

#include <cstdint>

struct AutologBuffer {
  float latitudes[5000] = {};
  float longitudes[5000] = {};
  float times[5000] = {};
  int32_t count = 0;
  int32_t maxIndex = 4999;
  int32_t interval = 10;
  int enabled = 1;
  int32_t skipCounter = 0;
};
extern AutologBuffer autologBuffer;
