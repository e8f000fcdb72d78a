// The halftone stretch mode: a shrinking StretchBlt averages the box of source
// pixels under each destination pixel instead of picking one, so thin lines and
// text survive a zoom out. Enlarging and same-size copies stay exact.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/raster_internal.h"

namespace {

// The three colour bytes of a COLORREF spread into 21-bit lanes, so sums of up
// to 8224 pixels add without carrying into the next lane.
constexpr int kLane = 21;
constexpr uint64_t kLaneMask = (uint64_t(1) << kLane) - 1;
constexpr int64_t kMostPixels = 8224;

inline uint64_t spread(COLORREF p) {
  return uint64_t(p & 0xFF) | (uint64_t(p & 0xFF00) << (kLane - 8)) |
         (uint64_t(p & 0xFF0000) << (2 * kLane - 16));
}

// Box [first, end) of destination pixel k of an extent d over a source extent
// s starting at s0, cut to the source bitmap.
void boxes(int lo, int hi, int64_t x, int64_t d, int64_t s0, int64_t s, int limit, std::vector<int>& first,
           std::vector<int>& end) {
  first.resize(size_t(hi - lo));
  end.resize(size_t(hi - lo));
  for (int i = lo; i < hi; ++i) {
    int64_t k = i - x;
    int64_t a = s0 + k * s / d, b = s0 + (k + 1) * s / d;
    first[size_t(i - lo)] = int(std::clamp<int64_t>(a, 0, limit));
    end[size_t(i - lo)] = int(std::clamp<int64_t>(std::max(b, a + 1), 0, limit));
  }
}

#if defined(__SSE2__)
// Rounded byte averages of pixel pairs: the even and odd pixels of a and b.
inline __m128i averagePairs(__m128i a, __m128i b) {
  __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_avg_epu8(even, odd);
}

inline __m128i load(const COLORREF* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The view's zoom outs: every box k x k (k 2 or 4) and wholly inside the
// source. Averages of averages, four destination pixels at a time.
template <int k>
void evenBoxes(BitmapObject* dst, const BitmapObject* source, int colLo, int colHi, int rowLo, int rowHi,
               int firstCol, int firstRow, COLORREF flip) {
  const __m128i flipMask = _mm_set1_epi32(int(flip));
  for (int r = rowLo; r < rowHi; ++r) {
    const int sy = firstRow + (r - rowLo) * k;
    const COLORREF* rows[k];
    for (int i = 0; i < k; ++i) rows[i] = source->row(sy + i) + firstCol;
    // The next destination row's source rows, a page or more away: the
    // hardware prefetcher stops at page ends.
    const COLORREF* next[k];
    const bool more = r + 1 < rowHi;
    for (int i = 0; i < k; ++i) next[i] = more ? source->row(sy + k + i) + firstCol : rows[i];
    COLORREF* out = dst->row(r) + colLo;
    const int n = colHi - colLo;
    int c = 0;
    for (; c + 4 <= n; c += 4) {
      const int at = c * k;
      for (int i = 0; i < k; ++i) __builtin_prefetch(next[i] + at);
      __m128i v[k];  // the k vectors of 4 pixels each across, rows averaged
      for (int j = 0; j < k; ++j) {
        __m128i a = _mm_avg_epu8(load(rows[0] + at + 4 * j), load(rows[1] + at + 4 * j));
        if constexpr (k == 4)
          a = _mm_avg_epu8(a, _mm_avg_epu8(load(rows[2] + at + 4 * j), load(rows[3] + at + 4 * j)));
        v[j] = a;
      }
      __m128i result;
      if constexpr (k == 2)
        result = averagePairs(v[0], v[1]);
      else
        result = averagePairs(averagePairs(v[0], v[1]), averagePairs(v[2], v[3]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_xor_si128(result, flipMask));
    }
    for (; c < n; ++c) {
      uint64_t total = 0;
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) total += spread(rows[i][c * k + j]);
      auto lane = [&](int shift) { return uint32_t((((total >> shift) & kLaneMask) + k * k / 2) / (k * k)); };
      out[c] = (lane(0) | (lane(kLane) << 8) | (lane(2 * kLane) << 16)) ^ flip;
    }
  }
}

#endif

}  // namespace

bool halftoneStretch(BitmapObject* dst, const BitmapObject* source, int colLo, int colHi, int rowLo,
                     int rowHi, int x, int width, int srcX, int srcWidth, int y, int height, int srcY,
                     int srcHeight, bool invert) {
  // Mirrored or enlarging extents, and boxes too large to sum, keep the plain stretch.
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  if (srcWidth <= width && srcHeight <= height) return false;
  const int64_t boxWidth = (int64_t(srcWidth) + width - 1) / width + 1;
  const int64_t boxHeight = (int64_t(srcHeight) + height - 1) / height + 1;
  if (boxWidth * boxHeight > kMostPixels) return false;
  const COLORREF flip = invert ? 0x00FFFFFFu : 0u;
#if defined(__SSE2__)
  // Whole boxes of 2 x 2 or 4 x 4: the view's zoom outs.
  for (int k : {2, 4}) {
    if (srcWidth != k * width || srcHeight != k * height) continue;
    const int64_t firstCol = srcX + int64_t(colLo - x) * k, firstRow = srcY + int64_t(rowLo - y) * k;
    const int64_t endCol = srcX + int64_t(colHi - x) * k, endRow = srcY + int64_t(rowHi - y) * k;
    if (firstCol < 0 || firstRow < 0 || endCol > source->width || endRow > source->height) break;
    if (k == 2)
      evenBoxes<2>(dst, source, colLo, colHi, rowLo, rowHi, int(firstCol), int(firstRow), flip);
    else
      evenBoxes<4>(dst, source, colLo, colHi, rowLo, rowHi, int(firstCol), int(firstRow), flip);
    return true;
  }
#endif
  static thread_local std::vector<int> colFirst, colEnd, rowFirst, rowEnd;
  static thread_local std::vector<uint64_t> sums;
  boxes(colLo, colHi, x, width, srcX, srcWidth, source->width, colFirst, colEnd);
  boxes(rowLo, rowHi, y, height, srcY, srcHeight, source->height, rowFirst, rowEnd);
  const int left = colFirst.front(), right = colEnd.back();
  sums.assign(size_t(right - left), 0);
  uint32_t lastArea = 0;
  uint64_t reciprocal = 0;
  for (int r = rowLo; r < rowHi; ++r) {
    const int y0 = rowFirst[size_t(r - rowLo)], y1 = rowEnd[size_t(r - rowLo)];
    std::fill(sums.begin(), sums.end(), 0);
    uint64_t* sum = sums.data();
    const int n = right - left;
    for (int sy = y0; sy < y1; ++sy) {
      const COLORREF* in = source->row(sy) + left;
      for (int j = 0; j < n; ++j) sum[j] += spread(in[j]);
    }
    COLORREF* out = dst->row(r);
    for (int c = colLo; c < colHi; ++c) {
      const int x0 = colFirst[size_t(c - colLo)] - left, x1 = colEnd[size_t(c - colLo)] - left;
      uint64_t total = 0;
      for (int j = x0; j < x1; ++j) total += sum[j];
      const uint32_t area = uint32_t((x1 - x0) * (y1 - y0));
      if (area != lastArea) {
        lastArea = area;
        reciprocal = ((uint64_t(1) << 32) + area - 1) / area;  // rounded up, so a plain colour stays exact
      }
      const uint64_t half = area / 2;
      auto lane = [&](int shift) {
        return uint32_t(((((total >> shift) & kLaneMask) + half) * reciprocal) >> 32) & 0xFF;
      };
      out[c] = (lane(0) | (lane(kLane) << 8) | (lane(2 * kLane) << 16)) ^ flip;
    }
  }
  return true;
}
