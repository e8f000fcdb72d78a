// The halftone stretch mode: shrinking averages each destination pixel's box of
// source pixels; enlarging, same-size and mirrored copies stay as they were.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tests/platform/raster_canvas.h"

namespace {

// Passed as each destination canvas's colour. The tests take a pixel that still holds it as one
// the copy did not write, since no stripe colour and no average of black and white equals it.
constexpr COLORREF kUntouched = 0x00ABCDEF;

// Stripes one pixel wide, alternating black and white, across (columns) or down (rows).
void stripes(TestCanvas& canvas, bool acrossColumns) {
  // Pixel parity picks the colour: even index black, odd index white. Any box holding as many of
  // each averages 127.5 per channel, which the halftone checks accept as 128 within 2.
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      SetPixel(canvas.dc, x, y, ((acrossColumns ? x : y) % 2) ? RGB(255, 255, 255) : RGB(0, 0, 0));
}

// Every case divides exactly: 64x16 to 32x8 is a 2x2 box, 76x16 to 19x4 a 4x4 box, 18x18 to 3x3 a
// 6x6 box. Each box therefore holds whole stripes of black and white in equal counts.
struct ShrinkCase {
  const char* name;
  int srcWidth, srcHeight, destWidth, destHeight;
  bool acrossColumns;
};

}  // namespace

TEST(RasterHalftone, ShrinkingStripesGivesTheirAverageWhereNearestGivesOneColour) {
  // Widths that take the four-pixel path, its tail, and the general path.
  const ShrinkCase cases[] = {
      {"half, columns", 64, 16, 32, 8, true}, {"half, rows", 64, 16, 32, 8, false},
      {"quarter", 76, 16, 19, 4, true},       {"quarter, rows", 76, 16, 19, 4, false},
      {"a sixth", 18, 18, 3, 3, true},
  };
  for (const ShrinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas source(c.srcWidth, c.srcHeight);
    stripes(source, c.acrossColumns);
    // The same striped source is copied once per mode. Nearest-pixel copying lands every
    // destination pixel on a single stripe, so red is 0 or 255. Halftone must give the box's
    // average instead.
    for (int mode : {COLORONCOLOR, HALFTONE}) {
      TestCanvas dest(c.destWidth, c.destHeight, kUntouched);
      SetStretchBltMode(dest.dc, mode);
      ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, c.destWidth, c.destHeight, source.dc, 0, 0, c.srcWidth,
                             c.srcHeight, SRCCOPY));
      for (int y = 0; y < c.destHeight; ++y)
        for (int x = 0; x < c.destWidth; ++x) {
          int red = GetRValue(dest.at(x, y));
          // Only red is checked. The stripes are grey-free black and white, so one channel shows
          // the average.
          if (mode == HALFTONE)
            EXPECT_NEAR(red, 128, 2) << x << "," << y;
          else
            EXPECT_TRUE(red == 0 || red == 255) << x << "," << y;
        }
    }
  }
}

TEST(RasterHalftone, PlainColoursStayExactAndInvertingInvertsTheAverage) {
  // Width 9 is not a multiple of four, so some destination pixels in a row fall outside whole
  // groups of four.
  for (int width : {8, 9, 12}) {
    TestCanvas source(width * 2, 8, RGB(200, 17, 93));
    TestCanvas dest(width, 4, kUntouched);
    SetStretchBltMode(dest.dc, HALFTONE);
    StretchBlt(dest.dc, 0, 0, width, 4, source.dc, 0, 0, width * 2, 8, SRCCOPY);
    // Averaging a box of one colour must return that colour exactly, so all width * 4 destination
    // pixels match it with no rounding drift.
    EXPECT_EQ(dest.pixelsOf(RGB(200, 17, 93)).size(), size_t(width * 4)) << width;
    // NOTSRCCOPY inverts each channel of the averaged colour: 255 - 200 = 55, 255 - 17 = 238, 255
    // - 93 = 162.
    StretchBlt(dest.dc, 0, 0, width, 4, source.dc, 0, 0, width * 2, 8, NOTSRCCOPY);
    EXPECT_EQ(dest.pixelsOf(RGB(55, 238, 162)).size(), size_t(width * 4)) << width;
  }
}

TEST(RasterHalftone, EnlargingAndMirroringPickPixelsAndTheOutsideStaysUntouched) {
  TestCanvas source(8, 8);
  stripes(source, true);
  // The plain canvas keeps its default mode while the other takes the mode under test. Halftone
  // changes only shrinking, so an enlarged or mirrored copy must match the plain one pixel for
  // pixel.
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    TestCanvas plain(16, 16, kUntouched), halftone(16, 16, kUntouched);
    SetStretchBltMode(halftone.dc, mode);
    // Enlarging, mirrored, and a shrink whose source starts left of the bitmap.
    StretchBlt(plain.dc, 0, 0, 16, 8, source.dc, 0, 0, 8, 4, SRCCOPY);
    StretchBlt(halftone.dc, 0, 0, 16, 8, source.dc, 0, 0, 8, 4, SRCCOPY);
    // A source width of -8 starting at x = 8 mirrors the source's top four rows left to right into
    // an 8x4 block at (0, 8). The size is unchanged, so nothing is averaged.
    StretchBlt(plain.dc, 0, 8, 8, 4, source.dc, 8, 0, -8, 4, SRCCOPY);
    StretchBlt(halftone.dc, 0, 8, 8, 4, source.dc, 8, 0, -8, 4, SRCCOPY);
    // Rows 0 to 7 hold the enlargement and rows 8 to 11 hold the mirror.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) EXPECT_EQ(halftone.at(x, y), plain.at(x, y)) << x << "," << y;
  }
  // A 16x4 source to an 8x2 destination shrinks 2x2. The source starts at x = -8, so destination
  // columns 0 to 3 take source columns -8 to -1, which lie wholly off the bitmap.
  TestCanvas dest(8, 2, kUntouched);
  SetStretchBltMode(dest.dc, HALFTONE);
  StretchBlt(dest.dc, 0, 0, 8, 2, source.dc, -8, 0, 16, 4, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.at(x, 0), kUntouched) << x;
  // Columns 4 to 7 cover source columns 0 to 7, where each 2x2 box holds one black and one white
  // stripe.
  for (int x = 4; x < 8; ++x) EXPECT_NEAR(GetRValue(dest.at(x, 0)), 128, 2) << x;
}
