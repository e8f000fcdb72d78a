// A bitmap selected into its own memory context, for raster tests.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "platform/raster_internal.h"

// Owns a memory context with a w by h bitmap of 32 bits per pixel selected into it, every pixel
// set to fill one SetPixel at a time; copying is deleted so that the destructor's release runs
// exactly once per context.
struct TestCanvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ original = nullptr;
  int width;
  int height;
  TestCanvas(int w, int h, COLORREF fill = 0) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    original = SelectObject(dc, bitmap);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
  }
  ~TestCanvas() {
    // Selecting the saved object back first takes the bitmap out of the context, so the bitmap is
    // no longer selected when it is deleted.
    SelectObject(dc, original);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  // Scans row by row, so points come in y then x order; the result is empty when no pixel matches.
  std::vector<POINT> pixelsOf(COLORREF colour) const {
    std::vector<POINT> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) == colour) out.push_back({x, y});
    return out;
  }
};
