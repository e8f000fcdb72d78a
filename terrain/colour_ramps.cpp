#include "terrain/colour_ramps.h"

COLORREF elevationColour(int16_t h) {
  int red = 0, green = 0, blue = 0;
  if (h <= 0) {
    blue = 10 * (h + 10);
    if (blue < 0) blue = 0;
  } else if (h <= 500) {
    red = (3 * h) / 10;
    green = h / 5 + 50;
  } else if (h <= 3000) {
    red = 150 - (h - 500) / 25;
    green = 150 - (15 * (h - 500)) / 250;
  } else if (h <= 4000) {
    int d = (h - 3000) / 40;
    red = d + 100;
    green = 2 * (d + 25);
    blue = 2 * (d + 25);
  } else {
    // Above 8239 m the gray would leave the channel: hold it at white.
    int g = (h - 4000) / 40 + 150;
    if (g > 255) g = 255;
    red = green = blue = g;
  }
  return COLORREF(red) + 256u * COLORREF(green) + 65536u * COLORREF(blue);
}

COLORREF grayColour(int v) {
  COLORREF g = v > 255 ? 255 : COLORREF(v);
  return g * 65793u;
}

int shadeOf(float facing, int32_t heightScale) {
  float shade = (facing * 125.0f) / float(heightScale);
  // Far beyond white the value no longer matters; keep the conversion defined.
  if (!(shade < 1.0e6f)) return 1000000;
  if (!(shade > -1.0e6f)) return -1000000;
  return int(shade);
}
