// The raster operations on tiled bitmaps: each runs the whole-bitmap kernel
// on every tile it touches with the coordinates moved, so the pixels come
// out as they would on one bitmap. A tiled source is read as one contiguous
// view of the rectangle the copy needs, at the level that fits its shrink.
#include "platform/raster_tiled.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "platform/tiled_bitmap.h"

namespace {

// Views larger than this are read at a deeper level, whatever the copy asks.
constexpr int64_t kMostViewPixels = int64_t(32) << 20;

// The view a copy from a tiled bitmap reads, kept between paints: a fresh
// screen-sized block each paint would cost its page faults every time.
// Views larger than a few screens are let go after use.
constexpr size_t kKeptViewPixels = size_t(4) << 20;
thread_local std::unique_ptr<BitmapObject> keptView;

BitmapObject* viewOf(int width, int height) {
  const size_t n = size_t(width) * size_t(height);
  if (!keptView || keptView->pixels.size() < n) {
    keptView.reset();
    keptView.reset(newBitmap(width, height, 32));
    if (!keptView) return nullptr;
  }
  keptView->width = width;
  keptView->height = height;
  return keptView.get();
}

struct ViewUse {
  ~ViewUse() {
    if (keptView && keptView->pixels.size() > kKeptViewPixels) keptView.reset();
  }
};

bool fitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// The level, `level` or deeper, at which the map's [lox, hix) x [loy, hiy)
// fits a view.
int viewLevel(const TiledPixels& source, int level, int64_t lox, int64_t hix, int64_t loy, int64_t hiy) {
  auto pixels = [&](int l) {
    return (((hix - 1) >> l) - (lox >> l) + 1) * (((hiy - 1) >> l) - (loy >> l) + 1);
  };
  while (level < source.deepestLevel() && pixels(level) > kMostViewPixels) ++level;
  return level;
}

// The view's pixels from level `level` at (vx, vy). A paint never waits for
// the disk, unless it copies the screen back into the map afterwards;
// drawing commands wait.
void readView(TiledPixels& source, const DcObject* dest, int level, int64_t vx, int64_t vy,
              BitmapObject& view) {
  const bool paint = dest->window != nullptr;
  const bool wait = !paint || dest->waitForPixels || tiledPaintsWait();
  source.readArea(level, vx, vy, view.width, view.height, view.row(0), size_t(view.width), wait, paint);
}

// A context like `dc` drawing on `bitmap`.
DcObject onBitmap(const DcObject* dc, BitmapObject* bitmap) {
  DcObject local = *dc;
  local.bitmap = bitmap;
  local.window = nullptr;
  return local;
}

// The source span [lo, hi) that destination pixels [x, x + d) clipped to
// [0, destLimit) read, as the blit maps them, cut to [0, srcLimit).
bool sourceSpan(int64_t x, int64_t d, int64_t sx, int64_t s, int64_t destLimit, int64_t srcLimit, int64_t& lo,
                int64_t& hi) {
  const int64_t p0 = std::max<int64_t>(d > 0 ? x : x + d, 0);
  const int64_t p1 = std::min<int64_t>(d > 0 ? x + d : x, destLimit);
  if (p0 >= p1 || d == 0 || s == 0) return false;
  auto at = [&](int64_t p) {
    __int128 num = __int128(2 * (p - x) + 1) * s;
    int64_t den = 2 * d;
    if (den < 0) {
      den = -den;
      num = -num;
    }
    return sx + floorDiv(num, den);
  };
  const int64_t a = at(p0), b = at(p1 - 1);
  lo = std::max<int64_t>(std::min(a, b), 0);
  hi = std::min<int64_t>(std::max(a, b) + 1, srcLimit);
  return lo < hi;
}

}  // namespace

BOOL tiledStretch(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                  int srcHeight, DWORD rop) {
  BitmapObject* dst = dest->bitmap;
  const bool fill = rop == BLACKNESS || rop == WHITENESS;
  DcObject viewDc;
  ViewUse viewUse;
  TiledPixels* source = fill || !src ? nullptr : tiledPixels(src->bitmap);
  if (source) {
    if (srcWidth == 0 || srcHeight == 0) return TRUE;
    int64_t lox, hix, loy, hiy;
    if (!sourceSpan(x, width, srcX, srcWidth, dst->width, source->width(), lox, hix) ||
        !sourceSpan(y, height, srcY, srcHeight, dst->height, source->height(), loy, hiy))
      return TRUE;
    // A halftone shrink reads the level of its shrink (1/2, 1/4, ...), and
    // boxes reach a little past the pixels that nearest sampling picks.
    int level = 0;
    const bool halftone =
        dest->stretchMode == HALFTONE && width > 0 && height > 0 && srcWidth > width && srcHeight > height;
    if (halftone) {
      const int64_t shrink = std::min(int64_t(srcWidth) / width, int64_t(srcHeight) / height);
      while (level < source->deepestLevel() && (int64_t(2) << level) <= shrink) ++level;
      const int64_t reachX = int64_t(srcWidth) / width + 1, reachY = int64_t(srcHeight) / height + 1;
      lox = std::max<int64_t>(lox - reachX, 0);
      hix = std::min<int64_t>(hix + reachX, source->width());
      loy = std::max<int64_t>(loy - reachY, 0);
      hiy = std::min<int64_t>(hiy + reachY, source->height());
    }
    level = viewLevel(*source, level, lox, hix, loy, hiy);
    const int64_t vx = lox >> level, vy = loy >> level;
    const int vw = int(((hix - 1) >> level) - vx + 1), vh = int(((hiy - 1) >> level) - vy + 1);
    BitmapObject* view = viewOf(vw, vh);
    if (!view) return FALSE;
    readView(*source, dest, level, vx, vy, *view);
    viewDc.bitmap = view;
    src = &viewDc;
    if (level == 0) {
      srcX = int(srcX - vx);
      srcY = int(srcY - vy);
    } else {
      srcX = int((int64_t(srcX) >> level) - vx);
      srcY = int((int64_t(srcY) >> level) - vy);
      srcWidth >>= level;
      srcHeight >>= level;
      if (srcWidth == 0 || srcHeight == 0) return TRUE;
    }
  }
  TiledPixels* target = tiledPixels(dst);
  if (!target) return StretchBlt(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
  const int64_t left = std::min<int64_t>(x, int64_t(x) + width),
                right = std::max<int64_t>(x, int64_t(x) + width);
  const int64_t top = std::min<int64_t>(y, int64_t(y) + height),
                bottom = std::max<int64_t>(y, int64_t(y) + height);
  target->draw(left, top, right, bottom, [&](BitmapObject& tile, int64_t ox, int64_t oy) {
    if (!fitsInt(x - ox) || !fitsInt(y - oy)) return;
    DcObject local = onBitmap(dest, &tile);
    StretchBlt(&local, int(x - ox), int(y - oy), width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
  });
  return TRUE;
}

void tiledFill(BitmapObject* bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
               COLORREF colour) {
  bitmap->tiles->draw(left, top, right, bottom, [&](BitmapObject& tile, int64_t ox, int64_t oy) {
    fillClipped(&tile, left - ox, top - oy, right - ox, bottom - oy, colour);
  });
}

BOOL tiledRectangle(HDC dc, int left, int top, int right, int bottom) {
  const int64_t w = std::max(selectedPen(dc).width, 1);
  const int64_t l = std::min(left, right), r = std::max(left, right);
  const int64_t t = std::min(top, bottom), b = std::max(top, bottom);
  dc->bitmap->tiles->draw(l - w, t - w, r + w, b + w, [&](BitmapObject& tile, int64_t ox, int64_t oy) {
    if (!fitsInt(l - ox) || !fitsInt(r - ox) || !fitsInt(t - oy) || !fitsInt(b - oy)) return;
    DcObject local = onBitmap(dc, &tile);
    Rectangle(&local, int(left - ox), int(top - oy), int(right - ox), int(bottom - oy));
  });
  return TRUE;
}

// Each segment band by band of tiles: a long line across the map touches
// only the tiles it crosses.
BOOL tiledPolyline(HDC dc, const POINT* points, int count) {
  TiledPixels& tiles = *dc->bitmap->tiles;
  const int64_t w = std::max(selectedPen(dc).width, 1) + 1;
  for (int i = 0; i + 1 < count; ++i) {
    const POINT p = points[i], q = points[i + 1];
    if (p.x == q.x && p.y == q.y) continue;
    const int64_t yLow = std::max<int64_t>(std::min(p.y, q.y) - w, 0);
    const int64_t yHigh = std::min<int64_t>(std::max(p.y, q.y) + w, tiles.height() - 1);
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    for (int64_t band = yLow >> kTileShift; band <= yHigh >> kTileShift && yLow <= yHigh; ++band) {
      const int64_t bandTop = band << kTileShift, bandBottom = bandTop + kTileSide;
      double xa = std::min(p.x, q.x), xb = std::max(p.x, q.x);
      if (dy != 0) {
        double t0 = (double(bandTop - w) - p.y) / dy, t1 = (double(bandBottom + w) - p.y) / dy;
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::clamp(t0, 0.0, 1.0);
        t1 = std::clamp(t1, 0.0, 1.0);
        xa = std::min(p.x + t0 * dx, p.x + t1 * dx);
        xb = std::max(p.x + t0 * dx, p.x + t1 * dx);
      }
      const int64_t left = int64_t(std::floor(xa)) - w, right = int64_t(std::ceil(xb)) + w + 1;
      tiles.draw(left, bandTop, right, bandBottom, [&](BitmapObject& tile, int64_t ox, int64_t oy) {
        if (!fitsInt(p.x - ox) || !fitsInt(q.x - ox) || !fitsInt(p.y - oy) || !fitsInt(q.y - oy)) return;
        POINT line[2] = {{LONG(p.x - ox), LONG(p.y - oy)}, {LONG(q.x - ox), LONG(q.y - oy)}};
        DcObject local = onBitmap(dc, &tile);
        Polyline(&local, line, 2);
      });
    }
  }
  return TRUE;
}

COLORREF tiledSetPixel(HDC dc, int x, int y, COLORREF colour) {
  BitmapObject* bmp = dc->bitmap;
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  bmp->tiles->draw(x, y, int64_t(x) + 1, int64_t(y) + 1, [&](BitmapObject& tile, int64_t ox, int64_t oy) {
    tile.row(int(y - oy))[x - ox] = colour & kColourMask;
  });
  return colour & kColourMask;
}

COLORREF tiledGetPixel(HDC dc, int x, int y) {
  const BitmapObject* bmp = dc->bitmap;
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  COLORREF pixel = CLR_INVALID;
  bmp->tiles->readArea(0, x, y, 1, 1, &pixel, 1, true, false);
  return pixel;
}

int tiledDrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
  // Clipped text stays in its rectangle; unclipped text is given room around it.
  int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  if (format & DT_NOCLIP) {
    left -= 4096;
    right += 4096;
    top -= 1024;
    bottom += 4096;
  }
  int result = 0;
  dc->bitmap->tiles->draw(left, top, right, bottom, [&](BitmapObject& tile, int64_t ox, int64_t oy) {
    RECT moved{};
    if (!fitsInt(rect->left - ox) || !fitsInt(rect->right - ox) || !fitsInt(rect->top - oy) ||
        !fitsInt(rect->bottom - oy))
      return;
    moved = {LONG(rect->left - ox), LONG(rect->top - oy), LONG(rect->right - ox), LONG(rect->bottom - oy)};
    DcObject local = onBitmap(dc, &tile);
    result = DrawTextW(&local, text, length, &moved, format);
  });
  if (result == 0) {
    DcObject measuring = onBitmap(dc, nullptr);
    result = DrawTextW(&measuring, text, length, rect, format);
  }
  return result;
}

BOOL tiledTurnedCopy(HDC dest, HDC src, const TurnedCopy& copy) {
  TiledPixels& source = *src->bitmap->tiles;
  if (copy.colLo >= copy.colHi || copy.rowLo >= copy.rowHi) return TRUE;
  // The source box under the destination's, cut to what may be read.
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (int x : {copy.colLo, copy.colHi})
    for (int y : {copy.rowLo, copy.rowHi}) {
      const double u = copy.sourceX + copy.dudx * (x - copy.originX) + copy.dudy * (y - copy.originY);
      const double v = copy.sourceY + copy.dvdx * (x - copy.originX) + copy.dvdy * (y - copy.originY);
      u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
  const int64_t readX0 = std::max<int64_t>(copy.x0, 0), readX1 = std::min<int64_t>(copy.x1, source.width());
  const int64_t readY0 = std::max<int64_t>(copy.y0, 0), readY1 = std::min<int64_t>(copy.y1, source.height());
  auto cut = [](double value, int64_t lo, int64_t hi) {
    return int64_t(std::clamp(value, double(lo), double(hi)));
  };
  int64_t lox = cut(std::floor(u0), readX0, readX1), hix = cut(std::ceil(u1), readX0, readX1);
  int64_t loy = cut(std::floor(v0), readY0, readY1), hiy = cut(std::ceil(v1), readY0, readY1);
  if (lox >= hix || loy >= hiy) return TRUE;
  // A blended shrink reads the level of its shrink (1/2, 1/4, ...), so a
  // turned view zoomed out averages the map as the plain one does.
  const bool halftone = dest->stretchMode == HALFTONE;
  int level = 0;
  if (halftone) {
    // The parallelogram's corners are whole pixels: a shrink by 2 may come
    // out a hair under it.
    const double shrink = std::sqrt(std::fabs(copy.dudx * copy.dvdy - copy.dudy * copy.dvdx)) * 1.001;
    while (level < source.deepestLevel() && double(int64_t(2) << level) <= shrink) ++level;
  }
  level = viewLevel(source, level, lox, hix, loy, hiy);
  // Two pixels of the level more each way: the blend's neighbours.
  const int64_t margin = int64_t(2) << level;
  lox = std::max(lox - margin, readX0), hix = std::min(hix + margin, readX1);
  loy = std::max(loy - margin, readY0), hiy = std::min(hiy + margin, readY1);
  const int64_t vx = lox >> level, vy = loy >> level;
  const int vw = int(((hix - 1) >> level) - vx + 1), vh = int(((hiy - 1) >> level) - vy + 1);
  ViewUse viewUse;
  BitmapObject* view = viewOf(vw, vh);
  if (!view) return FALSE;
  readView(source, dest, level, vx, vy, *view);
  // The same copy in the view's pixels: level L's pixel i covers the map's
  // [i 2^L, (i + 1) 2^L).
  const double scale = std::ldexp(1.0, -level);
  TurnedCopy onView = copy;
  onView.sourceX = copy.sourceX * scale - double(vx);
  onView.sourceY = copy.sourceY * scale - double(vy);
  onView.dudx *= scale, onView.dudy *= scale, onView.dvdx *= scale, onView.dvdy *= scale;
  onView.x0 = std::max<int64_t>((readX0 >> level) - vx, 0);
  onView.x1 = std::min<int64_t>(((readX1 - 1) >> level) + 1 - vx, vw);
  onView.y0 = std::max<int64_t>((readY0 >> level) - vy, 0);
  onView.y1 = std::min<int64_t>(((readY1 - 1) >> level) + 1 - vy, vh);
  return turnedCopy(dest->bitmap, view, onView, halftone) ? TRUE : FALSE;
}
