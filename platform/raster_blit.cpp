// Blits: BitBlt and StretchBlt over the raster's bitmaps, with the row
// kernels that carry the map's paints.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/raster_internal.h"
#include "platform/raster_kernels.h"
#include "platform/raster_tiled.h"

namespace {

// One axis of a stretched copy. Destination pixel p of the extent d starting
// at x takes source position sx + floor((2 (p - x) + 1) s / (2 d)). Returns
// the destination range [lo, hi) on the bitmap whose source lies inside the
// source bitmap, and the source index of each of its pixels in map[0 ..).
struct AxisMap {
  int lo = 0;
  int hi = 0;
  int* map = nullptr;
};

bool mapAxis(int64_t x, int64_t d, int64_t sx, int64_t s, int64_t destLimit, int64_t srcLimit,
             std::vector<int>& storage, AxisMap& out) {
  int64_t p0 = std::max<int64_t>(d > 0 ? x : x + d, 0);
  int64_t p1 = std::min<int64_t>(d > 0 ? x + d : x, destLimit);
  if (p0 >= p1) return false;
  if (srcLimit < 0) {  // no source: the whole clipped extent
    out.lo = int(p0);
    out.hi = int(p1);
    return true;
  }
  int64_t den = 2 * d;
  int64_t step = 2 * s;
  __int128 num = __int128(2 * (p0 - x) + 1) * s;
  if (den < 0) {
    den = -den;
    num = -num;
    step = -step;
  }
  int64_t q = floorDiv(num, den);
  int64_t r = int64_t(num - __int128(q) * den);
  int64_t stepQ = floorDiv(step, den);
  int64_t stepR = step - stepQ * den;
  storage.resize(size_t(p1 - p0));
  int first = -1;
  int last = -1;
  for (int64_t i = 0; i < p1 - p0; ++i) {
    int64_t src = sx + q;
    if (src >= 0 && src < srcLimit) {
      storage[size_t(i)] = int(src);
      if (first < 0) first = int(i);
      last = int(i);
    }
    q += stepQ;
    r += stepR;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
  if (first < 0) return false;  // the mapping is monotonic: valid pixels are contiguous
  out.lo = int(p0) + first;
  out.hi = int(p0) + last + 1;
  out.map = storage.data() + first;
  return true;
}

// Row kernels. The map's zooms (x1/2, x1, x2) give unscaled rows, rows taking
// every second source pixel and rows doubling each source pixel; those run
// four pixels at a time, anything else through the column map.
struct CopyOp {
  static COLORREF apply(COLORREF v) { return v; }
#ifdef __SSE2__
  static __m128i apply4(__m128i v) { return v; }
#endif
#ifdef KESTRA_AVX2
  __attribute__((target("avx2"))) static __m256i apply8(__m256i v) { return v; }
#endif
};
struct InvertOp {
  static COLORREF apply(COLORREF v) { return ~v & kColourMask; }
#ifdef __SSE2__
  static __m128i apply4(__m128i v) { return _mm_andnot_si128(v, _mm_set1_epi32(int(kColourMask))); }
#endif
#ifdef KESTRA_AVX2
  __attribute__((target("avx2"))) static __m256i apply8(__m256i v) {
    return _mm256_andnot_si256(v, _mm256_set1_epi32(int(kColourMask)));
  }
#endif
};

enum class ColumnShape { Plain, EverySecond, Doubled, Mapped };

ColumnShape shapeOf(const int* map, int n) {
  // A linear map steps by the floor or the ceiling of its slope, so the
  // ends alone tell an exact step of 1 or 2.
  if (n < 2 || map[n - 1] - map[0] == n - 1) return ColumnShape::Plain;
  if (map[1] - map[0] == 2 && map[n - 1] - map[0] == 2 * (n - 1)) return ColumnShape::EverySecond;
  const int phase = map[1] == map[0] ? 0 : 1;
  for (int i = 0; i < n; ++i)
    if (map[i] != map[0] + (i + phase) / 2) return ColumnShape::Mapped;
  return ColumnShape::Doubled;
}

// Each kernel also prefetches the part of the next source row it will read:
// the hardware prefetcher stops at page ends, and rows of a large canvas
// span several pages.
inline void prefetch(const COLORREF* p) { __builtin_prefetch(p); }

template <class Op>
void plainRow(COLORREF* __restrict d, const COLORREF* __restrict s, const COLORREF* next, int n) {
  if constexpr (std::is_same_v<Op, CopyOp>) {
    for (int i = 0; i < n; i += 256) {
      const int chunk = std::min(256, n - i);
      for (int k = 0; k < chunk; k += 16) prefetch(next + i + k);
      std::memcpy(d + i, s + i, size_t(chunk) * sizeof(COLORREF));
    }
  } else {
    int i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
      if ((i & 15) == 0) prefetch(next + i);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                       Op::apply4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
    }
#endif
    for (; i < n; ++i) d[i] = Op::apply(s[i]);
  }
}

// d[i] = s[2 i]
template <class Op>
void everySecondRow(COLORREF* __restrict d, const COLORREF* __restrict s, const COLORREF* next, int n) {
  int i = 0;
#ifdef __SSE2__
  // Stops one group early: the second load reaches one pixel past s[2 i + 6].
  for (; i + 5 <= n; i += 4) {
    if ((i & 7) == 0) prefetch(next + 2 * i);
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s + 2 * i));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s + 2 * i + 4));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Op::apply4(even));
  }
#endif
  for (; i < n; ++i) d[i] = Op::apply(s[2 * i]);
}

// d[i] = s[(i + phase) / 2]
template <class Op>
void doubledRow(COLORREF* __restrict d, const COLORREF* __restrict s, const COLORREF* next, int n,
                int phase) {
  if (phase) {
    d[0] = Op::apply(s[0]);
    ++d;
    ++s;
    ++next;
    --n;
  }
  int i = 0;
#ifdef __SSE2__
  for (; i + 8 <= n; i += 8) {
    if ((i & 31) == 0) prefetch(next + i / 2);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i / 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Op::apply4(_mm_unpacklo_epi32(a, a)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), Op::apply4(_mm_unpackhi_epi32(a, a)));
  }
#endif
  for (; i < n; ++i) d[i] = Op::apply(s[i / 2]);
}

template <class Op>
void mappedRow(COLORREF* __restrict d, const COLORREF* __restrict s, const COLORREF* next,
               const int* __restrict map, int n) {
  for (int i = 0; i < n; ++i) {
    if ((i & 7) == 0) prefetch(next + map[i]);
    d[i] = Op::apply(s[map[i]]);
  }
}

#ifdef KESTRA_AVX2
// The same kernels eight pixels at a time, for processors that have AVX2.

template <class Op>
__attribute__((target("avx2"))) void plainRowAvx2(COLORREF* __restrict d, const COLORREF* __restrict s,
                                                  const COLORREF* next, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    if ((i & 15) == 0) prefetch(next + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        Op::apply8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
  }
  for (; i < n; ++i) d[i] = Op::apply(s[i]);
}

template <class Op>
__attribute__((target("avx2"))) void everySecondRowAvx2(COLORREF* __restrict d, const COLORREF* __restrict s,
                                                        const COLORREF* next, int n) {
  int i = 0;
  // The second load reaches one pixel past s[2 i + 14].
  for (; i + 9 <= n; i += 8) {
    prefetch(next + 2 * i);
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 2 * i));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 2 * i + 8));
    const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));  // a0 a2 b0 b2 | a4 a6 b4 b6
    const __m256i ordered = _mm256_permute4x64_epi64(_mm256_castps_si256(even), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), Op::apply8(ordered));
  }
  for (; i < n; ++i) d[i] = Op::apply(s[2 * i]);
}

template <class Op>
__attribute__((target("avx2"))) void doubledRowAvx2(COLORREF* __restrict d, const COLORREF* __restrict s,
                                                    const COLORREF* next, int n, int phase) {
  if (phase) {
    d[0] = Op::apply(s[0]);
    ++d;
    ++s;
    ++next;
    --n;
  }
  const __m256i low = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i high = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    if ((i & 31) == 0) prefetch(next + i / 2);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i / 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), Op::apply8(_mm256_permutevar8x32_epi32(a, low)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8),
                        Op::apply8(_mm256_permutevar8x32_epi32(a, high)));
  }
  for (; i < n; ++i) d[i] = Op::apply(s[i / 2]);
}
#endif

bool avx2Present() {
#ifdef KESTRA_AVX2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool& wideKernels() {
  static bool allowed = avx2Present();
  return allowed;
}

template <class Op>
void copyRow(ColumnShape shape, bool wide, COLORREF* d, const COLORREF* s, const COLORREF* next,
             const int* map, int n, int phase) {
#ifdef KESTRA_AVX2
  if (wide) {
    switch (shape) {
      case ColumnShape::Plain:
        if constexpr (!std::is_same_v<Op, CopyOp>) return plainRowAvx2<Op>(d, s, next, n);
        break;
      case ColumnShape::EverySecond: return everySecondRowAvx2<Op>(d, s, next, n);
      case ColumnShape::Doubled: return doubledRowAvx2<Op>(d, s, next, n, phase);
      case ColumnShape::Mapped: break;
    }
  }
#else
  (void)wide;
#endif
  switch (shape) {
    case ColumnShape::Plain: return plainRow<Op>(d, s, next, n);
    case ColumnShape::EverySecond: return everySecondRow<Op>(d, s, next, n);
    case ColumnShape::Doubled: return doubledRow<Op>(d, s, next, n, phase);
    case ColumnShape::Mapped: return mappedRow<Op>(d, s, next, map, n);
  }
}

template <class Op>
void blitRows(BitmapObject* dst, const BitmapObject* src, const AxisMap& cols, const AxisMap& rows) {
  const int n = cols.hi - cols.lo;
  const int* colMap = cols.map;
  const ColumnShape shape = shapeOf(colMap, n);
  const int phase = n > 1 && colMap[1] != colMap[0] ? 1 : 0;
  const int start = shape == ColumnShape::Mapped ? 0 : colMap[0];
  const bool wide = wideKernels();
  const COLORREF* previousDst = nullptr;
  int previousSrc = -1;
  for (int y = rows.lo; y < rows.hi; ++y) {
    const int sy = rows.map[y - rows.lo];
    COLORREF* d = dst->row(y) + cols.lo;
    if (sy == previousSrc) {  // a source row repeated by enlargement
      std::memcpy(d, previousDst, size_t(n) * sizeof(COLORREF));
    } else {
      // The next different source row, within two rows (enlargement repeats rows).
      int nextSy = sy;
      for (int k = y + 1; k < std::min(y + 3, rows.hi) && nextSy == sy; ++k) nextSy = rows.map[k - rows.lo];
      const COLORREF* s = src->row(sy) + start;
      const COLORREF* next = src->row(nextSy) + start;
      copyRow<Op>(shape, wide, d, s, next, colMap, n, phase);
    }
    previousDst = d;
    previousSrc = sy;
  }
}

BOOL stretch(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
             int srcHeight, DWORD rop) {
  if (!dest) return FALSE;
  // Operations on the destination alone: the two fills and the inversion.
  const bool fill = rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT;
  if (!fill && rop != SRCCOPY && rop != NOTSRCCOPY) return FALSE;
  if (!fill && !src) return FALSE;
  BitmapObject* dst = dest->bitmap;
  if (!dst || width == 0 || height == 0) return TRUE;
  if (dst->tiles || (!fill && src->bitmap && src->bitmap->tiles))
    return tiledStretch(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
  if (fill) {
    AxisMap cols;
    AxisMap rows;
    static thread_local std::vector<int> unused;
    if (!mapAxis(x, width, 0, 1, dst->width, -1, unused, cols) ||
        !mapAxis(y, height, 0, 1, dst->height, -1, unused, rows))
      return TRUE;
    if (rop != DSTINVERT) {
      fillClipped(dst, cols.lo, rows.lo, cols.hi, rows.hi, rop == WHITENESS ? kColourMask : 0);
    } else {
      for (int r = rows.lo; r < rows.hi; ++r) {
        COLORREF* row = dst->row(r);
        for (int c = cols.lo; c < cols.hi; ++c) row[c] = InvertOp::apply(row[c]);
      }
    }
    return TRUE;
  }
  const BitmapObject* source = src->bitmap;
  if (!source || srcWidth == 0 || srcHeight == 0) return TRUE;
  static thread_local std::vector<int> colStorage;
  static thread_local std::vector<int> rowStorage;
  AxisMap cols;
  AxisMap rows;
  if (!mapAxis(x, width, srcX, srcWidth, dst->width, source->width, colStorage, cols)) return TRUE;
  if (!mapAxis(y, height, srcY, srcHeight, dst->height, source->height, rowStorage, rows)) return TRUE;
  // Copying within one bitmap: read from a copy of the rows involved.
  BitmapObject scratch;
  if (source == dst) {
    auto [lowest, highest] = std::minmax_element(rows.map, rows.map + (rows.hi - rows.lo));
    const int first = *lowest;
    scratch.width = source->width;
    scratch.height = *highest - first + 1;
    try {
      scratch.pixels.assign(source->row(first),
                            source->row(first) + size_t(scratch.height) * size_t(source->width));
    } catch (const std::exception&) {
      return FALSE;
    }
    for (int i = 0; i < rows.hi - rows.lo; ++i) rows.map[i] -= first;
    source = &scratch;
  }
  if (dest->stretchMode == HALFTONE && source != &scratch &&
      halftoneStretch(dst, source, cols.lo, cols.hi, rows.lo, rows.hi, x, width, srcX, srcWidth, y, height,
                      srcY, srcHeight, rop == NOTSRCCOPY))
    return TRUE;
  if (rop == SRCCOPY)
    blitRows<CopyOp>(dst, source, cols, rows);
  else
    blitRows<InvertOp>(dst, source, cols, rows);
  return TRUE;
}

}  // namespace

void rasterAllowWideKernels(bool allowed) { wideKernels() = allowed && avx2Present(); }

bool rasterWideKernelsOn() { return wideKernels(); }

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return stretch(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  return stretch(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(dc->stretchMode, mode);
}
