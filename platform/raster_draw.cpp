// Drawing on a context's bitmap: fills, rectangles, lines and pixels.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/raster_internal.h"

namespace {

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

void drawSegment(BitmapObject* bmp, POINT p, POINT q, const PenObject& pen) {
  if (p.x == q.x && p.y == q.y) return;
  const Segment s = makeSegment(p, q);
  const COLORREF colour = pen.colour & kColourMask;
  if (pen.width <= 1)
    thinSegment(bmp, s, colour);
  else
    wideSegment(bmp, s, pen.width, colour);
}

}  // namespace

void fillClipped(BitmapObject* bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
                 COLORREF colour) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, bitmap->width);
  bottom = std::min<int64_t>(bottom, bitmap->height);
  if (left >= right || top >= bottom) return;
  for (int64_t y = top; y < bottom; ++y) {
    COLORREF* row = bitmap->row(int(y));
    std::fill(row + left, row + right, colour);
  }
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect || !brush) return 0;
  if (dc->bitmap && !brush->hollow)
    fillClipped(dc->bitmap, rect->left, rect->top, rect->right, rect->bottom, brush->colour & kColourMask);
  return 1;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return FALSE;
  BitmapObject* bmp = dc->bitmap;
  if (!bmp) return TRUE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return TRUE;
  const BrushObject& brush = selectedBrush(dc);
  if (!brush.hollow) fillClipped(bmp, left, top, right, bottom, brush.colour & kColourMask);
  const PenObject& pen = selectedPen(dc);
  const POINT corners[5] = {
      {left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
  if (right - left == 1 && bottom - top == 1) {
    drawSegment(bmp, corners[0], POINT{left + 1, top}, pen);
    return TRUE;
  }
  for (int i = 0; i < 4; ++i) drawSegment(bmp, corners[i], corners[i + 1], pen);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 2) return FALSE;
  BitmapObject* bmp = dc->bitmap;
  if (!bmp) return TRUE;
  const PenObject& pen = selectedPen(dc);
  for (int i = 0; i + 1 < count; ++i) drawSegment(bmp, points[i], points[i + 1], pen);
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!dc || !dc->bitmap) return CLR_INVALID;
  BitmapObject* bmp = dc->bitmap;
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  return bmp->row(y)[x] = colour & kColourMask;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc || !dc->bitmap) return CLR_INVALID;
  const BitmapObject* bmp = dc->bitmap;
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  return bmp->row(y)[x];
}
