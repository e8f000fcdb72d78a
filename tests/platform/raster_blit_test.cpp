// BitBlt and StretchBlt: the nearest-neighbour mapping, mirroring, clipping
// and the four raster operations.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/raster_kernels.h"
#include "tests/platform/raster_canvas.h"

namespace {

constexpr COLORREF kUntouched = 0x00ABCDEF;

// Every source pixel gets a colour naming its position.
COLORREF sourceColour(int x, int y) { return RGB(x + 1, y + 1, 7); }

void paintSource(TestCanvas& canvas) {
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) SetPixel(canvas.dc, x, y, sourceColour(x, y));
}

struct AxisCase {
  const char* name;
  int dest, destExtent, src, srcExtent;
  // Source index for destination pixels 0 .. 7; -1 leaves the pixel untouched.
  std::vector<int> expected;
};

// Both axes take the same mapping, so one table checks columns and rows.
TEST(RasterBlit, StretchMapsEachDestinationPixelToItsSourcePixel) {
  const std::vector<AxisCase> cases = {
      {"zoom 1", 0, 8, 0, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"zoom 1 shifted", 2, 4, 1, 4, {-1, -1, 1, 2, 3, 4, -1, -1}},
      {"zoom 2 shrinks", 0, 4, 0, 8, {1, 3, 5, 7, -1, -1, -1, -1}},
      {"zoom 0.5 enlarges", 0, 8, 2, 4, {2, 2, 3, 3, 4, 4, 5, 5}},
      {"uneven 5 onto 3", 0, 3, 0, 5, {0, 2, 4, -1, -1, -1, -1, -1}},
      {"uneven 3 onto 8", 0, 8, 0, 3, {0, 0, 0, 1, 1, 2, 2, 2}},
      {"source extent negative mirrors", 0, 8, 8, -8, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"mirrored enlargement", 0, 8, 6, -4, {5, 5, 4, 4, 3, 3, 2, 2}},
      {"destination extent negative mirrors", 8, -8, 0, 8, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"both negative do not mirror", 8, -8, 8, -8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"source partly before the bitmap", 0, 8, -3, 8, {-1, -1, -1, 0, 1, 2, 3, 4}},
      {"source partly beyond the bitmap", 0, 8, 4, 8, {4, 5, 6, 7, -1, -1, -1, -1}},
      {"enlarged source beyond the bitmap", 0, 8, 6, 4, {6, 6, 7, 7, -1, -1, -1, -1}},
      {"mirrored source beyond the bitmap", 0, 8, 10, -8, {-1, -1, 7, 6, 5, 4, 3, 2}},
      {"destination partly off the bitmap", -2, 8, 0, 8, {2, 3, 4, 5, 6, 7, -1, -1}},
      {"destination beyond the bitmap", 6, 8, 0, 8, {-1, -1, -1, -1, -1, -1, 0, 1}},
      {"source wholly outside", 0, 8, 20, 8, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas src(8, 8);
    paintSource(src);
    TestCanvas dst(8, 8, kUntouched);
    EXPECT_TRUE(StretchBlt(dst.dc, c.dest, c.dest, c.destExtent, c.destExtent, src.dc, c.src, c.src,
                           c.srcExtent, c.srcExtent, SRCCOPY));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int sx = c.expected[x];
        const int sy = c.expected[y];
        const COLORREF want = sx < 0 || sy < 0 ? kUntouched : sourceColour(sx, sy);
        ASSERT_EQ(dst.at(x, y), want) << "at " << x << "," << y;
      }
  }
}

// Wide rows take the fast row paths; they must agree with the mapping
// pixel for pixel, whatever the phase the clipping leaves them in.
TEST(RasterBlit, WideRowsFollowTheMappingAtEveryZoomAndPhase) {
  TestCanvas src(97, 9);
  paintSource(src);
  struct Case {
    int x, width, sx, srcWidth;
  };
  const Case cases[] = {
      {0, 40, 3, 80},   {-3, 41, 0, 82}, {0, 41, 1, 82},  {5, 37, 20, 74},   // every second pixel
      {0, 80, 5, 40},   {-1, 81, 0, 40}, {-2, 70, 7, 35}, {3, 77, 10, 39},   // each pixel doubled
      {0, 90, 4, 90},   {-7, 64, 0, 64}, {0, 60, 50, 60},                    // unscaled, partly off
      {0, 64, 96, -64}, {0, 50, 2, 75},  {0, 90, 0, 33},  {10, -10, 0, 97},  // mirrored, uneven
      {0, 40, 17, 80},  {0, 80, 57, 40}, {0, 41, 56, 41},                    // up to the bitmap's last pixel
  };
  // Eight-pixel kernels where the processor has them, then four-pixel ones.
  for (bool wide : {true, false}) {
    rasterAllowWideKernels(wide);
    for (const Case& c : cases) {
      for (DWORD rop : {SRCCOPY, NOTSRCCOPY}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.width << " " << c.sx << " " << c.srcWidth
                                        << " rop " << rop << (wide ? " wide" : " narrow"));
        TestCanvas dst(90, 4, kUntouched);
        // Rows 5 to 8, the source's last: a kernel reading past its row would read past the bitmap.
        ASSERT_TRUE(StretchBlt(dst.dc, c.x, 0, c.width, 4, src.dc, c.sx, 5, c.srcWidth, 4, rop));
        for (int x = 0; x < 90; ++x) {
          const int lo = c.width > 0 ? c.x : c.x + c.width;
          const int hi = c.width > 0 ? c.x + c.width : c.x;
          COLORREF want = kUntouched;
          if (x >= lo && x < hi) {
            const long long num = (2LL * (x - c.x) + 1) * c.srcWidth;
            const long long den = 2LL * c.width;
            long long q = num / den;
            if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
            const long long sx = c.sx + q;
            if (sx >= 0 && sx < 97)
              want = rop == SRCCOPY ? sourceColour(int(sx), 8) : ~sourceColour(int(sx), 8) & 0xFFFFFF;
          }
          ASSERT_EQ(dst.at(x, 3), want) << "x " << x;
        }
      }
    }
  }
  rasterAllowWideKernels(true);
}

TEST(RasterBlit, AxesScaleIndependently) {
  TestCanvas src(8, 8);
  paintSource(src);
  TestCanvas dst(8, 8, kUntouched);
  // x enlarged twice, y mirrored unscaled.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 4, src.dc, 0, 4, 4, -4, SRCCOPY));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const COLORREF want = y < 4 ? sourceColour(x / 2, 3 - y) : kUntouched;
      ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
    }
}

TEST(RasterBlit, RasterOperations) {
  struct Case {
    const char* name;
    DWORD rop;
    bool needsSource;
    COLORREF (*expect)(COLORREF source);
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, true, [](COLORREF s) { return s; }},
      {"NOTSRCCOPY", NOTSRCCOPY, true, [](COLORREF s) { return ~s & 0x00FFFFFF; }},
      {"BLACKNESS", BLACKNESS, false, [](COLORREF) { return COLORREF(0); }},
      {"WHITENESS", WHITENESS, false, [](COLORREF) { return COLORREF(0x00FFFFFF); }},
      {"DSTINVERT", DSTINVERT, false, [](COLORREF) { return ~kUntouched & 0x00FFFFFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas src(4, 4);
    SetPixel(src.dc, 0, 0, 0x00123456);
    SetPixel(src.dc, 1, 0, 0x00FFFFFF);
    TestCanvas dst(6, 6, kUntouched);
    // Unscaled and scaled copies take different paths.
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 1, c.needsSource ? src.dc : nullptr, 0, 0, c.rop));
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 3, 4, 2, c.needsSource ? src.dc : nullptr, 0, 0, 2, 1, c.rop));
    EXPECT_EQ(dst.at(1, 1), c.expect(0x00123456));
    EXPECT_EQ(dst.at(2, 1), c.expect(0x00FFFFFF));
    EXPECT_EQ(dst.at(1, 4), c.expect(0x00123456));
    EXPECT_EQ(dst.at(3, 3), c.expect(0x00FFFFFF));
    EXPECT_EQ(dst.at(0, 1), kUntouched);
    EXPECT_EQ(dst.at(3, 1), kUntouched);
    EXPECT_EQ(dst.at(1, 2), kUntouched);
    EXPECT_EQ(dst.at(4, 3), kUntouched);
    EXPECT_EQ(dst.at(0, 5), kUntouched);
  }
}

TEST(RasterBlit, FillsReachOnlyTheDestinationRectangle) {
  TestCanvas dst(6, 6, kUntouched);
  ASSERT_TRUE(BitBlt(dst.dc, -2, 4, 4, 9, nullptr, 0, 0, BLACKNESS));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y), x < 2 && y >= 4 ? 0u : kUntouched) << x << "," << y;
}

TEST(RasterBlit, RefusesWhatItCannotDo) {
  TestCanvas src(4, 4, 0x00112233);
  TestCanvas dst(4, 4, kUntouched);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, nullptr, 0, 0, 2, 2, NOTSRCCOPY));
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 0x00EE0086));  // an operation not offered
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.pixelsOf(kUntouched).size(), 16u);
  // Zero extents and contexts without a bitmap draw nothing.
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 0, 4, SRCCOPY));
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 0, 4, src.dc, 0, 0, 4, 4, SRCCOPY));
  HDC empty = CreateCompatibleDC(nullptr);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, empty, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(empty, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(empty, 0, 0, 4, 4, nullptr, 0, 0, WHITENESS));
  DeleteDC(empty);
  EXPECT_EQ(dst.pixelsOf(kUntouched).size(), 16u);
}

TEST(RasterBlit, ExtremeCoordinatesAreClippedWithoutOverflow) {
  TestCanvas src(4, 4);
  paintSource(src);
  TestCanvas dst(4, 4, kUntouched);
  const int big = 2147483647;
  const int small = -2147483647 - 1;
  EXPECT_TRUE(StretchBlt(dst.dc, small, small, big, big, src.dc, 0, 0, big, big, SRCCOPY));
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, big, big, src.dc, small, small, -1, -1, NOTSRCCOPY));
  EXPECT_TRUE(StretchBlt(dst.dc, big, big, small, small, src.dc, big, big, small, small, SRCCOPY));
  // A huge shrink still maps the first pixel into the source.
  TestCanvas one(1, 1, kUntouched);
  EXPECT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, src.dc, -big, 0, big, 1, SRCCOPY));
  EXPECT_EQ(one.at(0, 0), kUntouched);  // its source column is far before the bitmap
}

// Copying within one bitmap reads the source as it was before the copy.
TEST(RasterBlit, OverlappingCopyWithinOneBitmap) {
  struct Case {
    int x, y, w, h, sx, sy, sw, sh;
  };
  const Case cases[] = {
      {1, 1, 6, 6, 0, 0, 6, 6},  // down and right
      {0, 0, 6, 6, 1, 1, 6, 6},  // up and left
      {0, 0, 8, 8, 2, 2, 4, 4},  // enlarged onto itself
      {0, 0, 8, 8, 8, 8, -8, -8},
  };
  for (const Case& c : cases) {
    TestCanvas reference(8, 8);
    paintSource(reference);
    TestCanvas expected(8, 8);
    paintSource(expected);
    ASSERT_TRUE(StretchBlt(expected.dc, c.x, c.y, c.w, c.h, reference.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
    TestCanvas self(8, 8);
    paintSource(self);
    ASSERT_TRUE(StretchBlt(self.dc, c.x, c.y, c.w, c.h, self.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(self.at(x, y), expected.at(x, y)) << x << "," << y;
  }
}

}  // namespace
