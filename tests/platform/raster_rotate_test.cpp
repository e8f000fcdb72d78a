// PlgBlt against a reference worked out here in double precision: every
// destination pixel's centre mapped back into the source, then the pixel under
// it or the bilinear blend of the four around it; pixels mapping outside stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/raster_kernels.h"
#include "tests/platform/raster_canvas.h"

namespace {

// Passed as each destination canvas's colour. Pixels whose centres map outside the source region
// are expected to keep it.
constexpr COLORREF kUntouched = 0x00ABCDEF;

// The points are PlgBlt's three destination corners: where the source rectangle's upper-left,
// upper-right and lower-left corners land.
struct Shape {
  const char* name;
  POINT points[3];
  int srcX, srcY, width, height;
};

void noise(TestCanvas& canvas) {
  unsigned seed = 12345;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      // A fixed linear congruential sequence gives every run the same bitmap. The colour comes
      // from bits 8 and up, masked to 24 bits, so neighbouring pixels differ and a copy off by one
      // pixel shows.
      seed = seed * 1103515245u + 12345u;
      SetPixel(canvas.dc, x, y, (seed >> 8) & 0x00FFFFFF);
    }
}

// The source point of a destination pixel, and whether it may be drawn: inside
// the source rectangle and the bitmap, and not so near their edge that the
// raster's fixed point could fall either way.
struct Reference {
  bool drawn = false;
  // Set when u or v lies within 1e-3 of the region's edge. Such a pixel is skipped, because both
  // "drawn" and "left untouched" are acceptable there.
  bool doubtful = false;
  double u = 0, v = 0;
};

Reference referencePoint(const Shape& s, int sourceWidth, int sourceHeight, int x, int y) {
  // The parallelogram's sides per source pixel are a = (p1 - p0) / width and b = (p2 - p0) /
  // height. Solving (dx, dy) = u'a + v'b by Cramer's rule gives the source offset. Unturned at
  // scale 1 the corners are (22,14), (42,14) and (22,34), so a = (1,0), b = (0,1) and det = 1.
  // Pixel (22,14), centred at (22.5,14.5), then maps to u = 10.5, v = 6.5, the centre of source
  // pixel (10,6).
  const double ax = double(s.points[1].x - s.points[0].x) / s.width;
  const double ay = double(s.points[1].y - s.points[0].y) / s.width;
  const double bx = double(s.points[2].x - s.points[0].x) / s.height;
  const double by = double(s.points[2].y - s.points[0].y) / s.height;
  const double det = ax * by - bx * ay;
  const double dx = x + 0.5 - s.points[0].x, dy = y + 0.5 - s.points[0].y;
  Reference r;
  r.u = s.srcX + (by * dx - bx * dy) / det;
  r.v = s.srcY + (-ay * dx + ax * dy) / det;
  // The drawable region is the source rectangle cut to the bitmap, half-open: u = x1 is already
  // outside.
  const double x0 = std::max(s.srcX, 0), x1 = std::min(s.srcX + s.width, sourceWidth);
  const double y0 = std::max(s.srcY, 0), y1 = std::min(s.srcY + s.height, sourceHeight);
  r.drawn = r.u >= x0 && r.u < x1 && r.v >= y0 && r.v < y1;
  const double margin = 1e-3;
  r.doubtful = std::fabs(r.u - x0) < margin || std::fabs(r.u - x1) < margin || std::fabs(r.v - y0) < margin ||
               std::fabs(r.v - y1) < margin;
  return r;
}

// Bilinear over the pixels of the drawable region, its edge repeated beyond.
COLORREF referenceBlend(const TestCanvas& source, const Shape& s, double u, double v) {
  const int x0 = std::max(s.srcX, 0), x1 = std::min(s.srcX + s.width, source.width);
  const int y0 = std::max(s.srcY, 0), y1 = std::min(s.srcY + s.height, source.height);
  // Pixel centres sit at half-integers, so subtracting 0.5 puts samples on an integer grid. For u
  // = 10.5, fu = 10, ix = 10 and fx = 0, which gives source pixel 10 unblended.
  const double fu = u - 0.5, fv = v - 0.5;
  const int ix = int(std::floor(fu)), iy = int(std::floor(fv));
  const double fx = fu - ix, fy = fv - iy;
  // Clamping to the region repeats its edge pixels, so a sample near the border blends only with
  // pixels inside the region.
  auto at = [&](int x, int y) { return source.at(std::clamp(x, x0, x1 - 1), std::clamp(y, y0, y1 - 1)); };
  COLORREF out = 0;
  // Each of the three channels is blended separately, then rounded to the nearest integer and
  // shifted back into place.
  for (int shift : {0, 8, 16}) {
    auto c = [&](int x, int y) { return double((at(x, y) >> shift) & 0xFF); };
    const double value = c(ix, iy) * (1 - fx) * (1 - fy) + c(ix + 1, iy) * fx * (1 - fy) +
                         c(ix, iy + 1) * (1 - fx) * fy + c(ix + 1, iy + 1) * fx * fy;
    out |= COLORREF(std::lround(value)) << shift;
  }
  return out;
}

// Returns the largest difference over the three channels, ignoring the top byte.
int channelDistance(COLORREF a, COLORREF b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

// A square of 20 source pixels from (10, 6), centred on (32, 24) at `degrees`
// clockwise and `scale` destination pixels a source pixel.
Shape turned(const char* name, double degrees, double scale) {
  // Degrees become radians, and each offset from the square's centre is rotated and scaled. With y
  // pointing down this turns clockwise on screen. Corners are rounded to whole pixels, and the
  // reference then works from those rounded points, so both sides use the same parallelogram.
  const double t = degrees * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t);
  auto corner = [&](double dx, double dy) {
    return POINT{LONG(std::lround(32 + scale * (dx * c - dy * s))),
                 LONG(std::lround(24 + scale * (dx * s + dy * c)))};
  };
  // The offsets (-10,-10), (10,-10) and (-10,10) are the upper-left, upper-right and lower-left
  // corners of the 20x20 source square.
  return {name, {corner(-10, -10), corner(10, -10), corner(-10, 10)}, 10, 6, 20, 20};
}

}  // namespace

TEST(RasterPlgBlt, TurnedScaledAndShearedCopiesMatchTheReference) {
  TestCanvas source(40, 30);
  noise(source);
  const Shape shapes[] = {
      turned("unturned", 0, 1),
      turned("30 degrees", 30, 1),
      turned("a quarter turn", 90, 1),
      turned("137 degrees, enlarged", 137, 2.5),
      turned("a half turn", 180, 1),
      turned("225 degrees, shrunk", 225, 0.6),
      turned("three quarters", 270, 1),
      {"sheared, past the bitmap's corner", {{5, 3}, {60, 10}, {-4, 40}}, 25, 18, 30, 20},
      {"mirrored", {{50, 5}, {10, 5}, {50, 45}}, 0, 0, 40, 30},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    for (int mode : {COLORONCOLOR, HALFTONE}) {
      SCOPED_TRACE(mode == HALFTONE ? "bilinear" : "nearest");
      std::vector<COLORREF> results[2];
      // Each shape and mode is drawn once with wide kernels and once without. Results are stored
      // under index wide, so results[1] is the wide run.
      for (bool wide : {true, false}) {
        rasterAllowWideKernels(wide);
        TestCanvas dest(64, 48, kUntouched);
        SetStretchBltMode(dest.dc, mode);
        ASSERT_TRUE(PlgBlt(dest.dc, s.points, source.dc, s.srcX, s.srcY, s.width, s.height, nullptr, 0, 0));
        int drawn = 0;
        for (int y = 0; y < dest.height; ++y)
          for (int x = 0; x < dest.width; ++x) {
            const COLORREF got = dest.at(x, y);
            results[wide].push_back(got);
            const Reference r = referencePoint(s, source.width, source.height, x, y);
            if (r.doubtful) continue;
            if (!r.drawn) {
              // A centre mapping outside the region must leave the destination pixel exactly as it
              // was.
              EXPECT_EQ(got, kUntouched) << x << "," << y;
              continue;
            }
            ++drawn;
            if (mode == HALFTONE) {
              // Blending is allowed 2 per channel away from the double-precision reference, which
              // covers the raster's fixed-point rounding.
              EXPECT_LE(channelDistance(got, referenceBlend(source, s, r.u, r.v)), 2) << x << "," << y;
            } else {
              const int su = int(std::floor(r.u)), sv = int(std::floor(r.v));
              // A point within a thousandth of a pixel border may round either way.
              if (std::fabs(r.u - std::round(r.u)) > 1e-3 && std::fabs(r.v - std::round(r.v)) > 1e-3) {
                EXPECT_EQ(got, source.at(su, sv)) << x << "," << y;
              }
            }
          }
        // Each pass must check more than 100 drawn pixels, so a copy that drew almost nothing
        // fails instead of passing vacuously.
        EXPECT_GT(drawn, 100);
      }
      // Wide kernels are switched back on, so the next shape and later tests start from the same
      // setting.
      rasterAllowWideKernels(true);
      // The eight-pixel and four-pixel kernels agree to the bit.
      EXPECT_TRUE(results[0] == results[1]);
    }
  }
}

// At 0, 90 and 180 degrees and scale 1 the corners are whole pixels, so every destination centre
// maps onto a source centre. There fx = fy = 0, and blending must return the source pixel
// unchanged.
TEST(RasterPlgBlt, WholeTurnsOfPixelCentresCopyExactlyEvenWithBlending) {
  TestCanvas source(40, 30);
  noise(source);
  for (const Shape& s :
       {turned("unturned", 0, 1), turned("a quarter turn", 90, 1), turned("a half turn", 180, 1)}) {
    SCOPED_TRACE(s.name);
    TestCanvas dest(64, 48, kUntouched);
    SetStretchBltMode(dest.dc, HALFTONE);
    ASSERT_TRUE(PlgBlt(dest.dc, s.points, source.dc, s.srcX, s.srcY, s.width, s.height, nullptr, 0, 0));
    for (int y = 0; y < dest.height; ++y)
      for (int x = 0; x < dest.width; ++x) {
        const Reference r = referencePoint(s, source.width, source.height, x, y);
        if (!r.drawn) continue;
        EXPECT_EQ(dest.at(x, y), source.at(int(std::floor(r.u)), int(std::floor(r.v)))) << x << "," << y;
      }
  }
}

TEST(RasterPlgBlt, RefusesWhatItCannotDraw) {
  TestCanvas source(8, 8, RGB(1, 2, 3));
  TestCanvas dest(8, 8, kUntouched);
  const POINT square[3] = {{0, 0}, {8, 0}, {0, 8}};
  const POINT flat[3] = {{0, 0}, {8, 8}, {4, 4}};
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, nullptr);
  // In order, each call gives collinear corners (zero determinant), a mask, zero width, the
  // destination as its own source, and no points. Each must fail, and together they must leave all
  // 64 pixels untouched.
  EXPECT_FALSE(PlgBlt(dest.dc, flat, source.dc, 0, 0, 8, 8, nullptr, 0, 0));
  EXPECT_FALSE(PlgBlt(dest.dc, square, source.dc, 0, 0, 8, 8, mask, 0, 0));
  EXPECT_FALSE(PlgBlt(dest.dc, square, source.dc, 0, 0, 0, 8, nullptr, 0, 0));
  EXPECT_FALSE(PlgBlt(dest.dc, square, dest.dc, 0, 0, 8, 8, nullptr, 0, 0));
  EXPECT_FALSE(PlgBlt(dest.dc, nullptr, source.dc, 0, 0, 8, 8, nullptr, 0, 0));
  EXPECT_EQ(dest.pixelsOf(kUntouched).size(), 64u);
  // A source rectangle wholly off the bitmap draws nothing.
  EXPECT_TRUE(PlgBlt(dest.dc, square, source.dc, 100, 100, 8, 8, nullptr, 0, 0));
  EXPECT_EQ(dest.pixelsOf(kUntouched).size(), 64u);
  DeleteObject(mask);
}

TEST(RasterColourTable, EveryChannelGoesThroughItsOwnTableInsideTheClippedRectangle) {
  ColourTable table;
  for (int i = 0; i < 256; ++i) {
    // Red is halved, green inverted and blue forced to 7, so each channel's result shows which
    // table it went through.
    table.red[i] = BYTE(i / 2);
    table.green[i] = BYTE(255 - i);
    table.blue[i] = BYTE(7);
  }
  // The canvas is 37 pixels wide, not a multiple of eight, so the eight-at-a-time run also has
  // leftover pixels.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "eight at a time" : "one at a time");
    rasterAllowWideKernels(wide);
    TestCanvas canvas(37, 4, RGB(200, 100, 50));
    for (int x = 0; x < 37; ++x) SetPixel(canvas.dc, x, 1, RGB(x * 7, 255 - x, x));
    // The rectangle spans x 2 to 101 and y -3 to 1. Cut to the 37x4 canvas, only columns 2 to 36
    // of rows 0 and 1 change.
    ASSERT_TRUE(applyColourTable(canvas.dc, 2, -3, 100, 5, table));
    EXPECT_EQ(canvas.at(1, 0), RGB(200, 100, 50));
    EXPECT_EQ(canvas.at(2, 0), RGB(100, 155, 7));
    EXPECT_EQ(canvas.at(36, 0), RGB(100, 155, 7));
    // Row 1 is mapped by the tables: red x * 7 becomes x * 7 / 2, green 255 - x becomes 255 - (255
    // - x) = x, and blue becomes 7.
    for (int x = 2; x < 37; ++x) EXPECT_EQ(canvas.at(x, 1), RGB(x * 7 / 2, x, 7)) << x;
    // Column 1 lies left of the rectangle and keeps the colour set on it.
    EXPECT_EQ(canvas.at(1, 1), RGB(7, 254, 1));
    EXPECT_EQ(canvas.at(5, 2), RGB(200, 100, 50));
  }
  rasterAllowWideKernels(true);
}
