// The line and outline drawing against a plain reference: per segment, the
// clipped division-per-column walk with 128-bit arithmetic throughout that
// the drawing used before its fast paths. Random segments over a table of pen
// widths, on the bitmap, across its edges, far off it and at the ends of the
// coordinate range, must give the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/raster_internal.h"
#include "tests/platform/raster_canvas.h"

namespace {

// The reference, as the drawing was.

constexpr int64_t kSmall = int64_t(1) << 30;

int64_t ceilDiv(__int128 a, int64_t b) {  // b > 0
  __int128 q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return int64_t(q);
}

// A segment as steps k = 0 .. n - 1 along its major axis: major a0 + sa k,
// minor b0 + sb m(k) with m(k) = floor((2 k dm + n) / (2 n)). The end point
// (k = n) is not drawn.
struct Segment {
  int64_t a0, b0;
  int sa, sb;
  int64_t n, dm;
  bool xMajor;
  int64_t minorAt(int64_t k) const {
    if (n < kSmall) return (2 * k * dm + n) / (2 * n);
    return int64_t((__int128(2) * k * dm + n) / (2 * n));
  }
};

// Steps whose major coordinate lies in [amin, amax] and minor in [bmin, bmax].
bool clipSteps(const Segment& s, int64_t amin, int64_t amax, int64_t bmin, int64_t bmax, int64_t& k0,
               int64_t& k1) {
  k0 = 0;
  k1 = s.n - 1;
  if (s.sa > 0) {
    k0 = std::max(k0, amin - s.a0);
    k1 = std::min(k1, amax - s.a0);
  } else {
    k0 = std::max(k0, s.a0 - amax);
    k1 = std::min(k1, s.a0 - amin);
  }
  if (k0 > k1) return false;
  const int64_t mlo = s.sb > 0 ? bmin - s.b0 : s.b0 - bmax;
  const int64_t mhi = s.sb > 0 ? bmax - s.b0 : s.b0 - bmin;
  if (mlo > s.dm || mhi < 0) return false;
  if (s.dm == 0) return k0 <= k1;
  if (mlo > 0) k0 = std::max(k0, ceilDiv(__int128(s.n) * (2 * mlo - 1), 2 * s.dm));
  if (mhi < s.dm) k1 = std::min(k1, ceilDiv(__int128(s.n) * (2 * mhi + 1), 2 * s.dm) - 1);
  return k0 <= k1;
}

Segment makeSegment(POINT p, POINT q) {
  const int64_t dx = int64_t(q.x) - p.x;
  const int64_t dy = int64_t(q.y) - p.y;
  Segment s;
  s.xMajor = std::abs(dx) >= std::abs(dy);
  s.a0 = s.xMajor ? p.x : p.y;
  s.b0 = s.xMajor ? p.y : p.x;
  const int64_t da = s.xMajor ? dx : dy;
  const int64_t db = s.xMajor ? dy : dx;
  s.sa = da < 0 ? -1 : 1;
  s.sb = db < 0 ? -1 : 1;
  s.n = std::abs(da);
  s.dm = std::abs(db);
  return s;
}

void thinSegment(BitmapObject* bmp, const Segment& s, COLORREF colour) {
  const int64_t amax = (s.xMajor ? bmp->width : bmp->height) - 1;
  const int64_t bmax = (s.xMajor ? bmp->height : bmp->width) - 1;
  const int64_t aEnd = s.a0 + s.sa * (s.n - 1);
  const int64_t bEnd = s.b0 + s.sb * s.dm;
  int64_t k0 = 0;
  int64_t k1 = s.n - 1;
  // Both ends on the bitmap: every pixel between is too.
  const bool inside = std::min(s.a0, aEnd) >= 0 && std::max(s.a0, aEnd) <= amax &&
                      std::min(s.b0, bEnd) >= 0 && std::max(s.b0, bEnd) <= bmax;
  if (!inside && !clipSteps(s, 0, amax, 0, bmax, k0, k1)) return;
  const int64_t twoN = 2 * s.n;
  const __int128 num = __int128(2) * k0 * s.dm + s.n;
  int64_t m = int64_t(num / twoN);
  int64_t r = int64_t(num % twoN);
  const int64_t twoDm = 2 * s.dm;
  int64_t a = s.a0 + s.sa * k0;
  const int stride = bmp->width;
  COLORREF* base = bmp->pixels.data();
  for (int64_t k = k0; k <= k1; ++k) {
    const int64_t b = s.b0 + s.sb * m;
    if (s.xMajor)
      base[b * stride + a] = colour;
    else
      base[a * stride + b] = colour;
    a += s.sa;
    r += twoDm;
    if (r >= twoN) {
      r -= twoN;
      ++m;
    }
  }
}

// A pen of width w stamps a w x w square, from -w/2 to w - 1 - w/2 around each
// pixel of the line. Along the major axis the squares of consecutive steps
// overlap, so the union is one span across the minor axis per major
// coordinate: filled span by span, it costs only its area.
void wideSegment(BitmapObject* bmp, const Segment& s, int64_t w, COLORREF colour) {
  const int64_t h = w / 2;
  const int64_t aLimit = s.xMajor ? bmp->width : bmp->height;
  const int64_t bLimit = s.xMajor ? bmp->height : bmp->width;
  int64_t k0, k1;
  if (!clipSteps(s, h - w + 1, aLimit - 1 + h, h - w + 1, bLimit - 1 + h, k0, k1)) return;
  const int64_t aFirst = s.a0 + s.sa * k0;
  const int64_t aLast = s.a0 + s.sa * k1;
  const int64_t from = std::max<int64_t>(std::min(aFirst, aLast) - h, 0);
  const int64_t to = std::min<int64_t>(std::max(aFirst, aLast) - h + w - 1, aLimit - 1);
  for (int64_t a = from; a <= to; ++a) {
    // Steps whose square covers major coordinate a.
    int64_t kLo, kHi;
    if (s.sa > 0) {
      kLo = a - w + 1 + h - s.a0;
      kHi = a + h - s.a0;
    } else {
      kLo = s.a0 - a - h;
      kHi = s.a0 - a + w - 1 - h;
    }
    kLo = std::max(kLo, k0);
    kHi = std::min(kHi, k1);
    if (kLo > kHi) continue;
    const int64_t b1 = s.b0 + s.sb * s.minorAt(kLo);
    const int64_t b2 = s.b0 + s.sb * s.minorAt(kHi);
    const int64_t lo = std::max<int64_t>(std::min(b1, b2) - h, 0);
    const int64_t hi = std::min<int64_t>(std::max(b1, b2) - h + w - 1, bLimit - 1);
    if (lo > hi) continue;
    if (s.xMajor) {
      for (int64_t b = lo; b <= hi; ++b) bmp->row(int(b))[a] = colour;
    } else {
      COLORREF* row = bmp->row(int(a));
      std::fill(row + lo, row + hi + 1, colour);
    }
  }
}

void referenceSegment(BitmapObject* bmp, POINT p, POINT q, int width, COLORREF colour) {
  if (p.x == q.x && p.y == q.y) return;
  const Segment s = makeSegment(p, q);
  if (width <= 1)
    thinSegment(bmp, s, colour);
  else
    wideSegment(bmp, s, width, colour);
}

constexpr COLORREF kInk = 0x000000FF;
constexpr COLORREF kBrush = 0x0000FF00;

// A fresh canvas of paper with the reference's pixels on it.
std::vector<COLORREF> referencePixels(int width, int height, const std::vector<POINT>& points, int pen,
                                      bool closedRectangle, bool brushed = false) {
  BitmapObject* bmp = newBitmap(width, height, 32);
  std::vector<COLORREF> out;
  if (!bmp) return out;
  if (closedRectangle) {
    // The outline as four segments corner to corner, a one-pixel rectangle as one.
    int left = points[0].x, top = points[0].y, right = points[1].x, bottom = points[1].y;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right != left && bottom != top) {
      // The brush fills the rectangle; the outline goes over it.
      if (brushed)
        for (int64_t y = std::max(top, 0); y < std::min(bottom, height); ++y)
          for (int64_t x = std::max(left, 0); x < std::min(right, width); ++x) bmp->row(int(y))[x] = kBrush;
      const POINT corners[5] = {
          {left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
      if (int64_t(right) - left == 1 && int64_t(bottom) - top == 1)
        referenceSegment(bmp, corners[0], POINT{left + 1, top}, pen, kInk);
      else
        for (int i = 0; i < 4; ++i) referenceSegment(bmp, corners[i], corners[i + 1], pen, kInk);
    }
  } else {
    for (size_t i = 0; i + 1 < points.size(); ++i) referenceSegment(bmp, points[i], points[i + 1], pen, kInk);
  }
  out.assign(bmp->pixels.begin(), bmp->pixels.end());
  DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
  return out;
}

std::vector<COLORREF> drawnPixels(int width, int height, const std::vector<POINT>& points, int pen,
                                  bool closedRectangle, bool brushed = false) {
  TestCanvas canvas(width, height);
  HPEN made = CreatePen(PS_SOLID, pen, kInk);
  HGDIOBJ old = SelectObject(canvas.dc, made);
  HBRUSH brush = CreateSolidBrush(kBrush);
  SelectObject(canvas.dc, brushed ? reinterpret_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  if (closedRectangle)
    Rectangle(canvas.dc, points[0].x, points[0].y, points[1].x, points[1].y);
  else
    Polyline(canvas.dc, points.data(), int(points.size()));
  std::vector<COLORREF> out(canvas.bitmap->pixels.begin(), canvas.bitmap->pixels.end());
  SelectObject(canvas.dc, old);
  SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(made);
  DeleteObject(brush);
  return out;
}

// Where the random points fall, for a canvas of width x height.
enum class Reach { Inside, Edges, FarOff, Huge };

POINT randomPoint(std::mt19937& random, Reach reach, int width, int height) {
  auto in = [&](int64_t lo, int64_t hi) {
    return LONG(std::uniform_int_distribution<int64_t>(lo, hi)(random));
  };
  switch (reach) {
    case Reach::Inside: return {in(0, width - 1), in(0, height - 1)};
    case Reach::Edges: return {in(-8, width + 8), in(-8, height + 8)};
    case Reach::FarOff: return {in(-5000, width + 5000), in(-5000, height + 5000)};
    case Reach::Huge: break;
  }
  // Ends of the range, or near the canvas so the line crosses it.
  auto huge = [&](int limit) {
    switch (in(0, 3)) {
      case 0: return LONG(INT_MIN + in(0, 3));
      case 1: return LONG(INT_MAX - in(0, 3));
      case 2: return in(INT_MIN, INT_MAX);
      default: return in(-2, limit + 2);
    }
  };
  return {huge(width), huge(height)};
}

TEST(RasterLineReference, SegmentsAndPolylinesMatchTheReference) {
  std::mt19937 random(20261214);
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 16, 33};
  const struct { int width, height; } canvases[] = {{37, 23}, {23, 41}, {64, 64}, {1, 1}, {5, 90}};
  const Reach reaches[] = {Reach::Inside, Reach::Edges, Reach::FarOff, Reach::Huge};
  for (const auto& c : canvases)
    for (Reach reach : reaches)
      for (int pen : widths)
        for (int trial = 0; trial < 40; ++trial) {
          const int count = trial < 30 ? 2 : 6;
          std::vector<POINT> points;
          for (int i = 0; i < count; ++i) points.push_back(randomPoint(random, reach, c.width, c.height));
          // Axis-aligned and diagonal runs, where the minor walk is exact or steps every time.
          if (trial % 10 == 1) points[1].y = points[0].y;
          if (trial % 10 == 2) points[1].x = points[0].x;
          // Both ends billions of pixels away on a line across the canvas.
          if (trial % 10 >= 5 && reach == Reach::Huge) {
            const POINT through = randomPoint(random, Reach::Inside, c.width, c.height);
            // Near the diagonal the minor walk runs up to 2^32 too.
            std::uniform_int_distribution<int64_t> direction(-1000, 1000), share(50, 100), skew(-3, 3);
            const int64_t dx = direction(random) | 1;
            const int64_t dy = trial % 2 ? direction(random) | 1 : (trial % 4 == 0 ? dx : -dx) + skew(random);
            const int64_t most = (int64_t(INT_MAX) - 200) / std::max(std::abs(dx), std::abs(dy));
            const int64_t back = most * share(random) / 100, ahead = most * share(random) / 100;
            points[0] = {LONG(through.x - back * dx), LONG(through.y - back * dy)};
            points[1] = {LONG(through.x + ahead * dx), LONG(through.y + ahead * dy)};
          }
          if (trial % 10 == 3 && reach != Reach::Huge) {
            const LONG d = points[1].x - points[0].x;
            points[1].y = points[0].y + (trial % 20 < 10 ? d : -d);
          }
          const auto expected = referencePixels(c.width, c.height, points, pen, false);
          const auto drawn = drawnPixels(c.width, c.height, points, pen, false);
          if (drawn != expected) {
            std::string where;
            for (POINT p : points) where += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
            FAIL() << "canvas " << c.width << "x" << c.height << " pen " << pen << ": " << where;
          }
        }
}

TEST(RasterLineReference, RectanglesMatchTheirFillAndFourSegments) {
  std::mt19937 random(1214);
  const int widths[] = {1, 2, 3, 4, 6, 9};
  const Reach reaches[] = {Reach::Inside, Reach::Edges, Reach::FarOff, Reach::Huge};
  for (Reach reach : reaches)
    for (int pen : widths)
      for (int trial = 0; trial < 150; ++trial) {
        std::vector<POINT> corners = {randomPoint(random, reach, 30, 20), randomPoint(random, reach, 30, 20)};
        // Markers: small squares, one and two pixels wide, on and off the edges.
        if (trial % 3 == 0) {
          const LONG size = LONG(trial % 7);
          if (reach == Reach::Huge)
            corners[1] = {corners[0].x ^ 1, corners[0].y ^ size};
          else
            corners[1] = {corners[0].x + size, corners[0].y + (trial % 2 ? size : 1)};
        }
        const bool brushed = trial % 2;
        const auto expected = referencePixels(30, 20, corners, pen, true, brushed);
        const auto drawn = drawnPixels(30, 20, corners, pen, true, brushed);
        ASSERT_EQ(drawn, expected) << "pen " << pen << (brushed ? " brushed: " : ": ") << corners[0].x << ","
                                   << corners[0].y << " " << corners[1].x << "," << corners[1].y;
      }
}

}  // namespace
