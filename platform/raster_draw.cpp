// Drawing on a context's bitmap: fills, rectangles, lines and pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/raster_internal.h"
#include "platform/raster_tiled.h"

namespace {

constexpr int64_t kSmall = int64_t(1) << 30;

// ceil(n * f / d) for d > 0; 64-bit products while n and |f| are below 2^30
// (every canvas-sized segment), 128-bit beyond.
int64_t ceilProduct(int64_t n, int64_t f, int64_t d) {
  if (n < kSmall && f < kSmall && f > -kSmall) {
    const int64_t a = n * f;
    return a / d + (a % d != 0 && a > 0);
  }
  const __int128 a = __int128(n) * f;
  return int64_t(a / d + (a % d != 0 && a > 0));
}

// A segment as steps k = 0 .. n - 1 along its major axis: major a0 + sa k,
// minor b0 + sb m(k) with m(k) = floor((2 k dm + n) / (2 n)). The end point
// (k = n) is not drawn.
struct Segment {
  int64_t a0, b0;
  int sa, sb;
  int64_t n, dm;
  bool xMajor;
};

// m(k), m(k + 1), ...: one division where the walk starts, then the
// remainder alone, which carries at most one unit a step since dm <= n.
struct MinorWalk {
  int64_t m, r, twoN, twoDm;
  MinorWalk(const Segment& s, int64_t k) : twoN(2 * s.n), twoDm(2 * s.dm) {
    if (s.n < kSmall) {
      const int64_t num = 2 * k * s.dm + s.n;
      m = num / twoN;
      r = num % twoN;
    } else {
      const __int128 num = __int128(2) * k * s.dm + s.n;
      m = int64_t(num / twoN);
      r = int64_t(num % twoN);
    }
  }
  void step() {
    r += twoDm;
    const int64_t carry = (twoN - 1 - r) >> 63;  // all ones when r >= 2n
    r -= twoN & carry;
    m -= carry;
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
  if (mlo > 0) k0 = std::max(k0, ceilProduct(s.n, 2 * mlo - 1, 2 * s.dm));
  if (mhi < s.dm) k1 = std::min(k1, ceilProduct(s.n, 2 * mhi + 1, 2 * s.dm) - 1);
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

// What a pen draws with on one bitmap, taken once per Polyline or Rectangle.
struct Stroke {
  COLORREF* base;
  int64_t width, height;  // of the bitmap
  int64_t w;              // pen width, at least 1
  COLORREF colour;
  Stroke(BitmapObject* bmp, const PenObject& pen)
      : base(bmp->pixels.data()),
        width(bmp->width),
        height(bmp->height),
        w(std::max(pen.width, 1)),
        colour(pen.colour & kColourMask) {}
  void segment(POINT p, POINT q) const;

 private:
  void thinClipped(const Segment& s) const;
  template <int W>
  void stamps(const Segment& s) const;
  template <bool Clip>
  void wide(const Segment& s, int64_t k0, int64_t k1) const;
};

// Steps k0 .. k1 of a one-pixel line, cut to the bitmap by clipSteps.
void Stroke::thinClipped(const Segment& s) const {
  const int64_t amax = (s.xMajor ? width : height) - 1;
  const int64_t bmax = (s.xMajor ? height : width) - 1;
  int64_t k0, k1;
  if (!clipSteps(s, 0, amax, 0, bmax, k0, k1)) return;
  MinorWalk minor(s, k0);
  const int64_t a = s.a0 + s.sa * k0;
  const int64_t b = s.b0 + s.sb * minor.m;
  COLORREF* at = base + (s.xMajor ? b * width + a : a * width + b);
  const ptrdiff_t stepA = s.xMajor ? s.sa : s.sa * width;
  const ptrdiff_t stepB = s.xMajor ? s.sb * width : s.sb;
  for (int64_t k = k0; k <= k1; ++k) {
    *at = colour;
    at += stepA;
    minor.r += minor.twoDm;
    const int64_t carry = (minor.twoN - 1 - minor.r) >> 63;  // all ones when r >= 2n
    minor.r -= minor.twoN & carry;
    at += stepB & carry;
  }
}

// A footprint wholly on the bitmap, for pens up to four pixels: the pen's
// square stamped at every step as W rows of fixed stores, with no branch but
// the loop's. Squares of neighbouring steps overlap; a pixel written twice
// takes the same colour.
template <int W>
void Stroke::stamps(const Segment& s) const {
  constexpr int64_t h = W / 2;
  const int64_t x = s.xMajor ? s.a0 : s.b0;
  const int64_t y = s.xMajor ? s.b0 : s.a0;
  COLORREF* at = base + (y - h) * width + (x - h);
  const ptrdiff_t stepA = s.xMajor ? s.sa : s.sa * width;
  const ptrdiff_t stepB = s.xMajor ? s.sb * width : s.sb;
  const int64_t twoN = 2 * s.n, twoDm = 2 * s.dm;
  const uint64_t pair = uint64_t(colour) * 0x100000001u;
  int64_t r = s.n;  // the remainder of m(0) = 0
  for (int64_t k = 0; k < s.n; ++k) {
    COLORREF* row = at;
    for (int i = 0; i < W; ++i, row += width) {
      if constexpr (W == 1) {
        row[0] = colour;
      } else {
        // Pairs of pixels, the last pair overlapping the one before when W is odd.
        for (int c = 0; c + 2 <= W; c += 2) std::memcpy(row + c, &pair, 8);
        if constexpr (W % 2) std::memcpy(row + W - 2, &pair, 8);
      }
    }
    at += stepA;
    r += twoDm;
    // All ones when the remainder reaches 2n: a mask, as a branch here would
    // be mispredicted at random.
    const int64_t carry = (twoN - 1 - r) >> 63;
    r -= twoN & carry;
    at += stepB & carry;
  }
}

// A pen of width w stamps a w x w square, from -w/2 to w - 1 - w/2 around each
// pixel of the line. Along the major axis the squares of consecutive steps
// overlap, so the union is one span across the minor axis per major
// coordinate: filled span by span, it costs only its area. Column j (counted
// from the segment's start along its direction) is covered by steps
// j - w + 1 .. j of those drawn, k0 .. k1; the span runs from the minor
// coordinate of the first of them to that of the last. Clip: the footprint
// may leave the bitmap, so columns and spans are cut to it.
template <bool Clip>
void Stroke::wide(const Segment& s, int64_t k0, int64_t k1) const {
  const int64_t h = w / 2;
  const int64_t aLimit = s.xMajor ? width : height;
  const int64_t bLimit = s.xMajor ? height : width;
  const int64_t aBase = s.sa > 0 ? s.a0 - h : s.a0 - h + w - 1;  // column of j = 0
  int64_t jFrom = k0, jTo = k1 + w - 1;
  if (Clip) {
    if (s.sa > 0) {
      jFrom = std::max(jFrom, -aBase);
      jTo = std::min(jTo, aLimit - 1 - aBase);
    } else {
      jFrom = std::max(jFrom, aBase - (aLimit - 1));
      jTo = std::min(jTo, aBase);
    }
    if (jFrom > jTo) return;
  }
  MinorWalk first(s, std::max(jFrom - w + 1, k0));
  MinorWalk last(s, std::min(jFrom, k1));
  const int64_t bBase = s.b0 - h;
  const ptrdiff_t stepA = s.xMajor ? s.sa : s.sa * width;
  const ptrdiff_t stepB = s.xMajor ? width : 1;
  const int64_t a = aBase + s.sa * jFrom;
  int64_t column = s.xMajor ? a : a * width;
  for (int64_t j = jFrom; j <= jTo; ++j) {
    int64_t lo = s.sb > 0 ? bBase + first.m : bBase - last.m;
    int64_t hi = s.sb > 0 ? bBase + w - 1 + last.m : bBase + w - 1 - first.m;
    if (Clip) {
      lo = std::max<int64_t>(lo, 0);
      hi = std::min(hi, bLimit - 1);
    }
    COLORREF* at = base + column + lo * stepB;
    for (int64_t b = lo; b <= hi; ++b, at += stepB) *at = colour;
    column += stepA;
    if (j - w + 2 > k0) first.step();
    if (j + 1 <= k1) last.step();
  }
}

void Stroke::segment(POINT p, POINT q) const {
  if (p.x == q.x && p.y == q.y) return;
  const Segment s = makeSegment(p, q);
  const int64_t h = w / 2;
  const int64_t aLimit = s.xMajor ? width : height;
  const int64_t bLimit = s.xMajor ? height : width;
  const int64_t aEnd = s.a0 + s.sa * (s.n - 1);
  const int64_t bEnd = s.b0 + s.sb * s.dm;
  // The whole footprint on the bitmap: nothing to clip.
  if (std::min(s.a0, aEnd) - h >= 0 && std::max(s.a0, aEnd) - h + w <= aLimit &&
      std::min(s.b0, bEnd) - h >= 0 && std::max(s.b0, bEnd) - h + w <= bLimit) {
    switch (w) {
      case 1: return stamps<1>(s);
      case 2: return stamps<2>(s);
      case 3: return stamps<3>(s);
      case 4: return stamps<4>(s);
      default: return wide<false>(s, 0, s.n - 1);
    }
  }
  if (w == 1) return thinClipped(s);
  int64_t k0, k1;
  if (clipSteps(s, h - w + 1, aLimit - 1 + h, h - w + 1, bLimit - 1 + h, k0, k1)) wide<true>(s, k0, k1);
}

}  // namespace

void fillClipped(BitmapObject* bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
                 COLORREF colour) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, bitmap->width);
  bottom = std::min<int64_t>(bottom, bitmap->height);
  if (left >= right || top >= bottom) return;
  if (bitmap->tiles) return tiledFill(bitmap, left, top, right, bottom, colour);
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
  if (bmp->tiles) return tiledRectangle(dc, left, top, right, bottom);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return TRUE;
  // The thin outline is the rectangle's border ring; a pen's squares on it
  // make four bands around a hole, [x0, x1) x [y0, y1) in all. The brush's
  // rectangle lies within that box and holds the hole, so the brush shows in
  // the hole alone: row by row, every pixel is written once.
  const BrushObject& brush = selectedBrush(dc);
  const PenObject& pen = selectedPen(dc);
  const int64_t w = std::max(pen.width, 1);
  const int64_t h = w / 2;
  const COLORREF colour = pen.colour & kColourMask;
  const COLORREF paper = brush.colour & kColourMask;
  const int64_t x0 = int64_t(left) - h, x1 = int64_t(right) - 1 - h + w;
  const int64_t y0 = int64_t(top) - h, y1 = int64_t(bottom) - 1 - h + w;
  const int64_t from = std::max<int64_t>(x0, 0), to = std::min<int64_t>(x1, bmp->width);
  const int64_t rowFrom = std::max<int64_t>(y0, 0), rowTo = std::min<int64_t>(y1, bmp->height);
  if (from >= to || rowFrom >= rowTo) return TRUE;
  const bool hole = x1 - x0 > 2 * w && y1 - y0 > 2 * w;
  // A marker's rows lie far apart in memory: their misses are started
  // together rather than met one by one.
  if (rowTo - rowFrom <= 64)
    for (int64_t y = rowFrom; y < rowTo; ++y) {
      __builtin_prefetch(bmp->row(int(y)) + from, 1);
      __builtin_prefetch(bmp->row(int(y)) + to - 1, 1);
    }
  const int64_t holeFrom = std::max(x0 + w, from), holeTo = std::min(x1 - w, to);
  for (int64_t y = rowFrom; y < rowTo; ++y) {
    COLORREF* row = bmp->row(int(y));
    if (!hole || y < y0 + w || y >= y1 - w) {
      std::fill(row + from, row + to, colour);
      continue;
    }
    // Left band, hole, right band, each cut to the bitmap.
    std::fill(row + from, row + std::max(std::min(x0 + w, to), from), colour);
    if (!brush.hollow && holeFrom < holeTo) std::fill(row + holeFrom, row + holeTo, paper);
    std::fill(row + std::min(std::max(x1 - w, from), to), row + to, colour);
  }
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 2) return FALSE;
  BitmapObject* bmp = dc->bitmap;
  if (!bmp) return TRUE;
  if (bmp->tiles) return tiledPolyline(dc, points, count);
  const Stroke stroke(bmp, selectedPen(dc));
  for (int i = 0; i + 1 < count; ++i) stroke.segment(points[i], points[i + 1]);
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!dc || !dc->bitmap) return CLR_INVALID;
  BitmapObject* bmp = dc->bitmap;
  if (bmp->tiles) return tiledSetPixel(dc, x, y, colour);
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  return bmp->row(y)[x] = colour & kColourMask;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc || !dc->bitmap) return CLR_INVALID;
  const BitmapObject* bmp = dc->bitmap;
  if (bmp->tiles) return tiledGetPixel(dc, x, y);
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  return bmp->row(y)[x];
}
