// A picture whose every pixel tells where it came from, as a bitmap or a BMP file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Every canvas pixel tells where it came from.
inline COLORREF pattern(int x, int y) { return RGB(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | ((y >> 8) << 4)); }

// A 24-bit BMP of the pattern, so the canvas can be reloaded from its file.
inline std::string patternBmp(int w, int h) {
  const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
  std::string bytes(54 + size_t(stride) * size_t(h), '\0');
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[size_t(at + i)] = char(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put(2, uint32_t(bytes.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y) {
    char* row = &bytes[54 + size_t(stride) * size_t(h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      COLORREF c = pattern(x, y);
      row[3 * x] = char(GetBValue(c)), row[3 * x + 1] = char(GetGValue(c)),
              row[3 * x + 2] = char(GetRValue(c));
    }
  }
  return bytes;
}
