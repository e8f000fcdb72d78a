// Lines, rectangles, fills, pixels and the life of drawing objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/raster_internal.h"
#include "tests/platform/raster_canvas.h"

namespace {

// Paper is the white that a fresh context reports as its background colour and that the default
// brush fills with, so untouched pixels and brush-filled pixels compare equal.
constexpr COLORREF kPaper = 0x00FFFFFF;
constexpr COLORREF kInk = 0x000000FF;

using PixelSet = std::set<std::pair<int, int>>;

// The ordered set makes comparisons with an expected set independent of the order in which pixels
// were found.
PixelSet inked(const TestCanvas& canvas, COLORREF colour = kInk) {
  PixelSet out;
  for (POINT p : canvas.pixelsOf(colour)) out.insert({p.x, p.y});
  return out;
}

// ASSERT_TRUE in a void helper returns only from the helper, so a failed Polyline is reported but
// the calling test keeps running.
void line(HDC dc, POINT a, POINT b) {
  const POINT points[2] = {a, b};
  ASSERT_TRUE(Polyline(dc, points, 2));
}

struct Segment {
  POINT a, b;
};

// For (2,3) to (13,7), dx is 11 and dy is 4, so exactly 11 pixels are expected: the first point is
// inked and the second is not, in both directions and on both major axes.
TEST(RasterLine, DrawsFromTheFirstPointUpToButExcludingTheSecond) {
  const Segment segments[] = {
      {{2, 5}, {12, 5}},  {{12, 5}, {2, 5}}, {{5, 1}, {5, 14}}, {{5, 14}, {5, 1}}, {{1, 1}, {14, 14}},
      {{14, 1}, {1, 14}}, {{2, 3}, {13, 7}}, {{13, 7}, {2, 3}}, {{3, 2}, {7, 13}}, {{7, 13}, {3, 2}},
      {{0, 0}, {1, 0}},   {{0, 0}, {1, 1}},  {{4, 4}, {15, 6}},
  };
  for (const Segment& s : segments) {
    SCOPED_TRACE(testing::Message() << s.a.x << "," << s.a.y << " -> " << s.b.x << "," << s.b.y);
    TestCanvas canvas(16, 16, kPaper);
    HPEN pen = CreatePen(PS_SOLID, 1, kInk);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    line(canvas.dc, s.a, s.b);
    const PixelSet pixels = inked(canvas);
    const int dx = s.b.x - s.a.x;
    const int dy = s.b.y - s.a.y;
    EXPECT_EQ(int(pixels.size()), std::max(std::abs(dx), std::abs(dy)));
    EXPECT_TRUE(pixels.count({s.a.x, s.a.y}));
    EXPECT_FALSE(pixels.count({s.b.x, s.b.y}));
    // Every pixel lies within half a pixel of the ideal line, one per step of the major axis.
    const double length = std::hypot(dx, dy);
    std::set<int> majors;
    for (auto [x, y] : pixels) {
      // The cross product of the pixel's offset with the direction, divided by the length, gives
      // the pixel's perpendicular distance from the ideal line.
      const double distance = std::abs(double(x - s.a.x) * dy - double(y - s.a.y) * dx) / length;
      // The bound is half a pixel along the minor axis turned into a perpendicular distance: for
      // (1,1) to (14,14) it is 0.5 times 13 divided by about 18.38, about 0.354, while a
      // horizontal line gets exactly 0.5.
      EXPECT_LE(distance, 0.5 * std::max(std::abs(dx), std::abs(dy)) / length + 1e-9) << x << "," << y;
      majors.insert(std::abs(dx) >= std::abs(dy) ? x : y);
    }
    // With as many distinct major coordinates as pixels, no two pixels share a step, so the line
    // has no doubled pixels.
    EXPECT_EQ(majors.size(), pixels.size());
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
  }
}

// The width-3 pen must still draw nothing: the zero-length line ends where it starts, and the
// start is excluded as the end point; fewer than two points, a null array or a null context are
// refused with false.
TEST(RasterLine, ZeroLengthAndDegenerateCallsDrawNothing) {
  TestCanvas canvas(8, 8, kPaper);
  SelectObject(canvas.dc, CreatePen(PS_SOLID, 3, kInk));
  line(canvas.dc, {3, 3}, {3, 3});
  const POINT one[1] = {{2, 2}};
  EXPECT_FALSE(Polyline(canvas.dc, one, 1));
  EXPECT_FALSE(Polyline(canvas.dc, nullptr, 2));
  EXPECT_FALSE(Polyline(nullptr, one, 1));
  EXPECT_TRUE(inked(canvas).empty());
  // DeleteObject receives what SelectObject returns, which is the pen created above, now that the
  // stock pen has replaced it.
  DeleteObject(SelectObject(canvas.dc, GetStockObject(BLACK_PEN)));
}

// Each segment omits its own end, but that end is the next segment's start, so only (1,5) is
// missing; the bottom row runs from x 5 down to 2, giving 12 pixels in all.
TEST(RasterLine, ManyPointsJoinWithOnlyTheLastPointLeftOut) {
  TestCanvas canvas(8, 8, kPaper);
  HPEN pen = CreatePen(PS_SOLID, 1, kInk);
  SelectObject(canvas.dc, pen);
  const POINT points[4] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  ASSERT_TRUE(Polyline(canvas.dc, points, 4));
  PixelSet expected;
  for (int i = 1; i < 5; ++i) expected.insert({i, 1});
  for (int i = 1; i < 5; ++i) expected.insert({5, i});
  for (int i = 2; i <= 5; ++i) expected.insert({i, 5});
  EXPECT_EQ(inked(canvas), expected);
  // The pen is swapped out before it is deleted.
  SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

// Lines running far off the bitmap draw exactly the part a larger bitmap
// would show there, and cost no more than that part.
TEST(RasterLine, ClippingKeepsThePixelsOfTheWholeLine) {
  // Shifted by 60, every endpoint lies inside the 140 by 140 bitmap; for example (-50,8) to (60,8)
  // becomes (10,68) to (120,68). The large line is therefore drawn unclipped, and each pixel of
  // the small bitmap is compared with the pixel 60 further along on both axes.
  const int offset = 60;
  const Segment segments[] = {
      {{-30, 5}, {40, 9}},    {{40, 9}, {-30, 5}},    {{7, -40}, {3, 50}},
      {{-20, -25}, {30, 35}}, {{30, -20}, {-25, 40}}, {{-50, 8}, {60, 8}},
      {{-3, -50}, {12, 60}},  {{15, 15}, {70, 70}},   {{-40, 20}, {40, -19}},
  };
  // Width 1 and the wider widths take different drawing paths, so both are checked against an
  // unclipped reference.
  for (int width : {1, 2, 3, 6}) {
    for (const Segment& s : segments) {
      SCOPED_TRACE(testing::Message()
                   << "width " << width << ": " << s.a.x << "," << s.a.y << " -> " << s.b.x << "," << s.b.y);
      TestCanvas small(16, 16, kPaper);
      TestCanvas large(140, 140, kPaper);
      HPEN pen = CreatePen(PS_SOLID, width, kInk);
      SelectObject(small.dc, pen);
      // One pen is selected into two contexts at once; only bitmaps are limited to one context.
      SelectObject(large.dc, pen);
      line(small.dc, s.a, s.b);
      line(large.dc, {s.a.x + offset, s.a.y + offset}, {s.b.x + offset, s.b.y + offset});
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(small.at(x, y), large.at(x + offset, y + offset)) << x << "," << y;
      SelectObject(small.dc, GetStockObject(BLACK_PEN));
      SelectObject(large.dc, GetStockObject(BLACK_PEN));
      DeleteObject(pen);
    }
  }
  TestCanvas canvas(16, 16, kPaper);
  SelectObject(canvas.dc, CreatePen(PS_SOLID, 1, kInk));
  // Endpoints at the ends of the int range must be clipped without overflow; the horizontal line
  // at y 7 must ink both ends of that row, and the other two lines must only succeed.
  line(canvas.dc, {INT_MIN, 7}, {INT_MAX, 7});
  line(canvas.dc, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX});
  line(canvas.dc, {INT_MAX, INT_MIN}, {INT_MIN + 5, INT_MAX - 3});
  EXPECT_EQ(canvas.at(0, 7), kInk);
  EXPECT_EQ(canvas.at(15, 7), kInk);
  DeleteObject(SelectObject(canvas.dc, GetStockObject(BLACK_PEN)));
}

// A wide pen is the union of squares of its width centred on the thin line's pixels.
TEST(RasterLine, WidePenStampsASquareOnEachPixel) {
  // The last segment runs off both edges, so squares stamped on pixels just outside the bitmap
  // must still reach into it.
  const Segment segments[] = {
      {{3, 8}, {12, 8}},  {{8, 2}, {8, 13}}, {{2, 2}, {13, 11}},
      {{13, 3}, {4, 14}}, {{1, 7}, {14, 9}}, {{-5, 20}, {20, -4}},
  };
  // Even widths cannot be centred: width / 2 shifts the square so that width 4 covers offsets -2
  // to +1, while width 3 covers -1 to +1.
  for (int width : {2, 3, 4, 5}) {
    for (const Segment& s : segments) {
      SCOPED_TRACE(testing::Message()
                   << "width " << width << ": " << s.a.x << "," << s.a.y << " -> " << s.b.x << "," << s.b.y);
      TestCanvas thin(16, 16, kPaper);
      TestCanvas wide(16, 16, kPaper);
      HPEN thinPen = CreatePen(PS_SOLID, 1, kInk);
      HPEN widePen = CreatePen(PS_SOLID, width, kInk);
      SelectObject(thin.dc, thinPen);
      SelectObject(wide.dc, widePen);
      // The thin line drawn on a larger bitmap, so pixels just off the edge count too.
      TestCanvas reference(64, 64, kPaper);
      // The reference shares the thin pen, so its pixels are exactly those of the 1-wide line.
      SelectObject(reference.dc, thinPen);
      // With an offset of 24, (-5,20) to (20,-4) becomes (19,44) to (44,20), so no pixel of the
      // thin line is lost to clipping.
      line(reference.dc, {s.a.x + 24, s.a.y + 24}, {s.b.x + 24, s.b.y + 24});
      line(wide.dc, s.a, s.b);
      PixelSet expected;
      for (POINT p : reference.pixelsOf(kInk))
        for (int dy = 0; dy < width; ++dy)
          for (int dx = 0; dx < width; ++dx) {
            // For width 5, dx runs from 0 to 4 and the offset is 2, giving -2 to +2 around the
            // thin-line pixel.
            const int x = p.x - 24 - width / 2 + dx;
            const int y = p.y - 24 - width / 2 + dy;
            // Only the parts of the squares that fall on the 16 by 16 bitmap are expected.
            if (x >= 0 && y >= 0 && x < 16 && y < 16) expected.insert({x, y});
          }
      EXPECT_EQ(inked(wide), expected);
      for (HDC dc : {thin.dc, wide.dc, reference.dc}) SelectObject(dc, GetStockObject(BLACK_PEN));
      DeleteObject(thinPen);
      DeleteObject(widePen);
    }
  }
}

// Zero-width, zero-height, inverted and wholly outside rectangles fill nothing, while partial ones
// are clipped to the 10 by 10 bitmap; the full int range must clip without overflow.
TEST(RasterFill, FillRectCoversLeftTopInclusiveRightBottomExclusive) {
  struct Case {
    RECT rect;
    // All zeros stands for an empty expected area, because the loops below then run zero times.
    int left, top, right, bottom;  // expected area, clipped
  };
  const Case cases[] = {
      {{2, 3, 5, 7}, 2, 3, 5, 7},     {{0, 0, 10, 10}, 0, 0, 10, 10},
      {{-5, -5, 3, 2}, 0, 0, 3, 2},   {{8, 8, 40, 40}, 8, 8, 10, 10},
      {{4, 4, 4, 9}, 0, 0, 0, 0},     {{4, 4, 9, 4}, 0, 0, 0, 0},
      {{6, 2, 3, 8}, 0, 0, 0, 0},     {{2, 8, 6, 3}, 0, 0, 0, 0},
      {{20, 20, 30, 30}, 0, 0, 0, 0}, {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, 10, 10},
  };
  HBRUSH brush = CreateSolidBrush(kInk);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                    << c.rect.bottom);
    TestCanvas canvas(10, 10, kPaper);
    // FillRect reports success even when nothing is left to fill after clipping.
    EXPECT_TRUE(FillRect(canvas.dc, &c.rect, brush));
    PixelSet expected;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) expected.insert({x, y});
    EXPECT_EQ(inked(canvas), expected);
  }
  DeleteObject(brush);
}

// For (1,2,7,6) the outline lies on the rectangle's own edge pixels, columns 1 and 6 and rows 2
// and 5, so right and bottom stay exclusive as in FillRect.
TEST(RasterFill, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  TestCanvas canvas(10, 10, 0x00123456);
  HPEN pen = CreatePen(PS_SOLID, 1, kInk);
  HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
  // With no brush selected, the fresh context's white brush fills the inside.
  ASSERT_TRUE(Rectangle(canvas.dc, 1, 2, 7, 6));  // the default brush is white
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 1 && x < 7 && y >= 2 && y < 6;
      const bool edge = inside && (x == 1 || x == 6 || y == 2 || y == 5);
      EXPECT_EQ(canvas.at(x, y), edge ? kInk : inside ? kPaper : 0x00123456u) << x << "," << y;
    }
  // A hollow brush leaves the inside; a one-pixel rectangle is its outline.
  SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
  // The outline of (0,0,10,10) lies on columns and rows 0 and 9; (3,3) keeps the white from the
  // first rectangle, and (8,8) keeps the starting colour because the first rectangle stopped at
  // column 6 and row 5.
  ASSERT_TRUE(Rectangle(canvas.dc, 0, 0, 10, 10));
  EXPECT_EQ(canvas.at(0, 0), kInk);
  EXPECT_EQ(canvas.at(9, 9), kInk);
  EXPECT_EQ(canvas.at(3, 3), kPaper);
  EXPECT_EQ(canvas.at(8, 8), 0x00123456u);
  // A rectangle one pixel wide and one pixel high is only its outline pixel, (8,7); the pixel
  // below it is not touched.
  ASSERT_TRUE(Rectangle(canvas.dc, 8, 7, 9, 8));
  EXPECT_EQ(canvas.at(8, 7), kInk);
  EXPECT_EQ(canvas.at(8, 8), 0x00123456u);
  SelectObject(canvas.dc, oldPen);
  DeleteObject(pen);
}

// SetPixel returns the colour it stored, and colours read back without the top byte; coordinates
// off the bitmap, including the extremes, give CLR_INVALID for both setting and getting.
TEST(RasterPixels, SetAndGetStayOnTheBitmap) {
  TestCanvas canvas(4, 3);
  EXPECT_EQ(SetPixel(canvas.dc, 3, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(canvas.dc, 3, 2), RGB(1, 2, 3));
  SetPixel(canvas.dc, 0, 0, 0xFF00FF00);  // the top byte is not a colour
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), 0x0000FF00u);
  for (POINT p : {POINT{-1, 0}, POINT{4, 0}, POINT{0, 3}, POINT{0, -1}, POINT{INT_MIN, INT_MAX}}) {
    EXPECT_EQ(SetPixel(canvas.dc, p.x, p.y, kInk), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.dc, p.x, p.y), CLR_INVALID);
  }
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
}

// blank->pixels reaches the stored pixels, one COLORREF each, directly. Rows are read top first,
// so rows[i] lands at column i % 3 and row i / 3, and the top byte of 0xFF000006 is dropped.
TEST(RasterObjects, BitmapsAreBlackOrTakeTheirRowsTopFirst) {
  HBITMAP blank = CreateBitmap(3, 2, 1, 8, nullptr);
  ASSERT_NE(blank, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(blank, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_TRUE(std::all_of(blank->pixels.begin(), blank->pixels.end(), [](COLORREF c) { return c == 0; }));
  const COLORREF rows[6] = {1, 2, 3, 4, 5, 0xFF000006};
  HBITMAP filled = CreateBitmap(3, 2, 1, 24, rows);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, filled);
  EXPECT_EQ(GetPixel(dc, 2, 0), 3u);
  EXPECT_EQ(GetPixel(dc, 0, 1), 4u);
  EXPECT_EQ(GetPixel(dc, 2, 1), 6u);
  DeleteDC(dc);
  DeleteObject(filled);
  DeleteObject(blank);
  // Widths or heights of zero or less are refused, and so are sizes whose pixel count is too
  // large, such as 2^30 by 2^30, which is 2^60 pixels.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {INT_MAX, INT_MAX}, {1 << 30, 1 << 30}})
    EXPECT_EQ(newBitmap(w, h, 32), nullptr) << w << "x" << h;
  HBITMAP compatible = CreateCompatibleBitmap(nullptr, 5, 4);
  ASSERT_NE(compatible, nullptr);
  EXPECT_EQ(GetObjectW(compatible, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 5);
  // A buffer smaller than a BITMAP, or a null handle, makes GetObjectW return 0.
  EXPECT_EQ(GetObjectW(compatible, 4, &info), 0);
  EXPECT_EQ(GetObjectW(nullptr, sizeof info, &info), 0);
  DeleteObject(compatible);
}

// Each setter returns the previous value, so its first call reads back the default: black text,
// opaque background mode, a white background, the stock black pen and the stock white brush.
TEST(RasterObjects, FreshContextHasTheStockDefaults) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SetTextColor(dc, kInk), 0u);
  EXPECT_EQ(SetTextColor(dc, 0), kInk);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
  EXPECT_EQ(SetBkColor(dc, 0), kPaper);
  HPEN pen = CreatePen(PS_SOLID, 2, kInk);
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  HBRUSH brush = CreateSolidBrush(kInk);
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
  // A fresh context's bitmap is a stand-in; selecting it back lets go of the real one.
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  // The first bitmap selection hands back the context's initial bitmap; selecting that back
  // returns ours and leaves a context on which SetPixel fails.
  HGDIOBJ standIn = SelectObject(dc, bitmap);
  ASSERT_NE(standIn, nullptr);
  EXPECT_EQ(SelectObject(dc, standIn), bitmap);
  EXPECT_EQ(SetPixel(dc, 0, 0, kInk), CLR_INVALID);
  // A bitmap is in one context at a time.
  HDC other = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  // While the bitmap sits in dc, another context cannot select it; once dc is deleted it can.
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  DeleteDC(dc);
  EXPECT_NE(SelectObject(other, bitmap), nullptr);
  DeleteDC(other);
  DeleteObject(bitmap);
  DeleteObject(pen);
  DeleteObject(brush);
}

// After its bitmap is deleted, the context still reports success for Polyline, FillRect and
// Rectangle, but SetPixel has nothing to draw on.
TEST(RasterObjects, DeletingWhatIsStillSelectedIsSafe) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
  SelectObject(dc, bitmap);
  ASSERT_TRUE(DeleteObject(bitmap));
  // The context has no bitmap now: it draws nothing.
  EXPECT_EQ(SetPixel(dc, 1, 1, kInk), CLR_INVALID);
  const POINT points[2] = {{0, 0}, {3, 3}};
  EXPECT_TRUE(Polyline(dc, points, 2));
  RECT all{0, 0, 4, 4};
  EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_TRUE(Rectangle(dc, 0, 0, 4, 4));

  // A pen deleted while selected keeps drawing until it is replaced.
  HBITMAP second = CreateBitmap(4, 4, 1, 32, nullptr);
  SelectObject(dc, second);
  HPEN pen = CreatePen(PS_SOLID, 1, kInk);
  SelectObject(dc, pen);
  ASSERT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(Polyline(dc, points, 2));
  // (1,1) lies on the line from (0,0) to (3,3), so ink there shows that the deleted pen still
  // drew.
  EXPECT_EQ(GetPixel(dc, 1, 1), kInk);
  // The call reports the stock black pen as the previous object, not the deleted pen.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), GetStockObject(BLACK_PEN));

  // Stock objects survive deletion.
  for (int which : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN}) {
    HGDIOBJ object = GetStockObject(which);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(DeleteObject(object));
    EXPECT_EQ(GetStockObject(which), object);
  }
  // An unknown stock index gives a null handle.
  EXPECT_EQ(GetStockObject(12345), nullptr);
  DeleteDC(dc);
  DeleteObject(second);
}

// Each call fails with its own failure value: false, null, CLR_INVALID or 0; an unknown background
// mode such as 99 is refused as well.
TEST(RasterObjects, NullHandlesAreRefused) {
  RECT rect{0, 0, 1, 1};
  EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_FALSE(FillRect(dc, &rect, nullptr));
  EXPECT_FALSE(FillRect(dc, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  EXPECT_FALSE(FillRect(nullptr, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  EXPECT_FALSE(Rectangle(nullptr, 0, 0, 1, 1));
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
  EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
  EXPECT_EQ(SetBkColor(nullptr, 0), CLR_INVALID);
  EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
  EXPECT_EQ(SetBkMode(dc, 99), 0);
  EXPECT_TRUE(SetRect(&rect, 1, 2, 3, 4));
  // The values 1, 2, 3 and 4 add up to 10 only if SetRect stored all four fields.
  EXPECT_EQ(rect.left + rect.top + rect.right + rect.bottom, 10);
  DeleteDC(dc);
}

}  // namespace
