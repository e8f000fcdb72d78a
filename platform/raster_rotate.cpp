// PlgBlt: a source rectangle copied onto a parallelogram of the destination,
// as the course-up view turns the canvas onto the screen. Every destination
// pixel maps back through the inverse of the parallelogram's transform; with
// the halftone stretch mode it takes the bilinear blend of the four source
// pixels around that point, otherwise the one pixel under it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/raster_internal.h"
#include "platform/raster_kernels.h"
#include "platform/raster_tiled.h"

namespace {

// Source positions are 48.16 fixed point: a canvas of any size keeps its
// fraction, and a screen row's steps add up to well under a pixel of error.
constexpr int kFraction = 16;
constexpr int64_t kOne = int64_t(1) << kFraction;
constexpr int64_t kHalf = kOne / 2;
// Bilinear weights have 7 bits a direction, so the four products fit 16 bits.
constexpr int kWeightBits = 7;
constexpr int kWeightOne = 1 << kWeightBits;
// Pixels in a cache line.
constexpr int kLine = 16;

// Where the rotated copy reads its source, and the only place it does: rows
// of the source bitmap. A canvas kept in tiles hands its rows out here.
struct SourceRows {
  explicit SourceRows(const BitmapObject* bitmap)
      : base(bitmap->pixels.data()), stride(size_t(bitmap->width)) {}
  const COLORREF* row(int y) const { return base + size_t(y) * stride; }
  const COLORREF* base;
  size_t stride;
};

// The steps k in [k0, k1) ∩ [0, n) with lo <= start + k step < hi.
void narrowSpan(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t& k0, int64_t& k1) {
  if (k0 >= k1) return;
  if (step == 0) {
    if (start < lo || start >= hi) k1 = k0;
    return;
  }
  int64_t first, last;  // inclusive
  if (step > 0) {
    first = floorDiv(lo - start + step - 1, step);
    last = floorDiv(hi - 1 - start, step);
  } else {
    first = floorDiv(start - (hi - 1) + (-step) - 1, -step);
    last = floorDiv(start - lo, -step);
  }
  k0 = std::max(k0, first);
  k1 = std::min(k1, last + 1);
}

// Channels of the blend of four pixels with weights summing to 2^14.
inline COLORREF blendScalar(COLORREF p00, COLORREF p01, COLORREF p10, COLORREF p11, int fx, int fy) {
  const int w00 = (kWeightOne - fx) * (kWeightOne - fy), w01 = fx * (kWeightOne - fy);
  const int w10 = (kWeightOne - fx) * fy, w11 = fx * fy;
  COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    const int c = int((p00 >> shift) & 0xFF) * w00 + int((p01 >> shift) & 0xFF) * w01 +
                  int((p10 >> shift) & 0xFF) * w10 + int((p11 >> shift) & 0xFF) * w11;
    out |= COLORREF((c + (1 << (2 * kWeightBits - 1))) >> (2 * kWeightBits)) << shift;
  }
  return out;
}

struct Region {  // source pixels that may be read: [x0, x1) x [y0, y1)
  int x0, x1, y0, y1;
};

// A pixel near the region's edge: the neighbours beyond it repeat the edge.
inline COLORREF bilinearClamped(const SourceRows& source, const Region& r, int64_t u, int64_t v) {
  const int64_t us = u - kHalf, vs = v - kHalf;
  const int64_t ix = us >> kFraction, iy = vs >> kFraction;
  const int fx = int((us >> (kFraction - kWeightBits)) & (kWeightOne - 1));
  const int fy = int((vs >> (kFraction - kWeightBits)) & (kWeightOne - 1));
  const int xa = int(std::clamp<int64_t>(ix, r.x0, r.x1 - 1)),
            xb = int(std::clamp<int64_t>(ix + 1, r.x0, r.x1 - 1));
  const int ya = int(std::clamp<int64_t>(iy, r.y0, r.y1 - 1)),
            yb = int(std::clamp<int64_t>(iy + 1, r.y0, r.y1 - 1));
  const COLORREF* top = source.row(ya);
  const COLORREF* bottom = source.row(yb);
  return blendScalar(top[xa], top[xb], bottom[xa], bottom[xb], fx, fy);
}

#ifdef KESTRA_AVX2
// Eight pixels at a time: the four pixel pairs of each half gathered in one
// instruction, spread channel by channel with a byte shuffle. Returns how
// many pixels it did (a multiple of eight); u and v as bilinearRun has them.
__attribute__((target("avx2"))) int bilinearRunAvx2(const SourceRows& source, COLORREF* out, int n, int64_t u,
                                                    int64_t v, int64_t du, int64_t dv) {
  if (n < 8) return 0;
  // Offsets from the run's first pixel pair must fit 32 bits.
  const int64_t reach = (int64_t(n) * (std::abs(du) + std::abs(dv))) / kOne + 2;
  if (reach * int64_t(source.stride + 1) >= (int64_t(1) << 30) ||
      int64_t(n) * std::abs(du) >= (int64_t(1) << 30) || int64_t(n) * std::abs(dv) >= (int64_t(1) << 30))
    return 0;
  const int64_t baseX = u >> kFraction, baseY = v >> kFraction;
  const COLORREF* top = source.row(int(baseY)) + baseX;
  const COLORREF* bottom = top + source.stride;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i fu = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u - (baseX << kFraction))),
                                _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(du))));
  __m256i fv = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v - (baseY << kFraction))),
                                _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(dv))));
  const __m256i step8u = _mm256_set1_epi32(int32_t(8 * du)), step8v = _mm256_set1_epi32(int32_t(8 * dv));
  const __m256i stride = _mm256_set1_epi32(int32_t(source.stride));
  const __m256i fractionMask = _mm256_set1_epi32(kWeightOne - 1);
  const __m256i weightOne = _mm256_set1_epi32(kWeightOne);
  const __m256i round = _mm256_set1_epi32(1 << (2 * kWeightBits - 1));
  // A lane's two pairs [a0 a1 b0 b1] as a's or b's channels in 16 bits: r0 r1 g0 g1 b0 b1 x0 x1.
  const __m256i first = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1,
                                         1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i second = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1,
                                          12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  const long long* topPairs = reinterpret_cast<const long long*>(top);
  const long long* bottomPairs = reinterpret_cast<const long long*>(bottom);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(fv, kFraction), stride),
                                            _mm256_srai_epi32(fu, kFraction));
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(fu, kFraction - kWeightBits), fractionMask);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(fv, kFraction - kWeightBits), fractionMask);
    const __m256i across = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fx, 16), fx), weightOne);
    const __m256i up = _mm256_sub_epi32(weightOne, fy);
    const __m256i wt = _mm256_mullo_epi16(across, _mm256_or_si256(up, _mm256_slli_epi32(up, 16)));
    const __m256i wb = _mm256_mullo_epi16(across, _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16)));
    fu = _mm256_add_epi32(fu, step8u);
    fv = _mm256_add_epi32(fv, step8v);
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i at = h ? _mm256_extracti128_si256(offset, 1) : _mm256_castsi256_si128(offset);
      // Pairs of pixels 4h .. 4h + 3: 4h and 4h + 1 in the low lane, 4h + 2 and 4h + 3 in the high.
      const __m256i t = _mm256_i32gather_epi64(topPairs, at, 4);
      const __m256i b = _mm256_i32gather_epi64(bottomPairs, at, 4);
      const __m256i evenLanes =
          _mm256_setr_epi32(4 * h, 4 * h, 4 * h, 4 * h, 4 * h + 2, 4 * h + 2, 4 * h + 2, 4 * h + 2);
      const __m256i oddLanes = _mm256_add_epi32(evenLanes, _mm256_set1_epi32(1));
      const __m256i even = _mm256_add_epi32(
          _mm256_madd_epi16(_mm256_shuffle_epi8(t, first), _mm256_permutevar8x32_epi32(wt, evenLanes)),
          _mm256_madd_epi16(_mm256_shuffle_epi8(b, first), _mm256_permutevar8x32_epi32(wb, evenLanes)));
      const __m256i odd = _mm256_add_epi32(
          _mm256_madd_epi16(_mm256_shuffle_epi8(t, second), _mm256_permutevar8x32_epi32(wt, oddLanes)),
          _mm256_madd_epi16(_mm256_shuffle_epi8(b, second), _mm256_permutevar8x32_epi32(wb, oddLanes)));
      half[h] = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(even, round), 2 * kWeightBits),
                                   _mm256_srli_epi32(_mm256_add_epi32(odd, round), 2 * kWeightBits));
    }
    // Bytes of pixels 0 1 4 5 | 2 3 6 7, put in order.
    const __m256i packed = _mm256_packus_epi16(half[0], half[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return i;
}
#endif

// The run of a row whose 2 x 2 neighbourhoods all lie inside the region.
void bilinearRun(const SourceRows& source, COLORREF* out, int n, int64_t u, int64_t v, int64_t du,
                 int64_t dv) {
  u -= kHalf;
  v -= kHalf;
  int i = 0;
#ifdef KESTRA_AVX2
  if (rasterWideKernelsOn()) {
    i = bilinearRunAvx2(source, out, n, u, v, du, dv);
    u += i * du;
    v += i * dv;
  }
#endif
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (2 * kWeightBits - 1));
  const __m128i fractionMask = _mm_set1_epi32(kWeightOne - 1);
  const __m128i weightOne = _mm_set1_epi32(kWeightOne);
  // The low 32 bits of the four positions: enough for their fractions.
  __m128i fu = _mm_setr_epi32(int32_t(u), int32_t(u + du), int32_t(u + 2 * du), int32_t(u + 3 * du));
  __m128i fv = _mm_setr_epi32(int32_t(v), int32_t(v + dv), int32_t(v + 2 * dv), int32_t(v + 3 * dv));
  const __m128i fu4 = _mm_set1_epi32(int32_t(4 * du)), fv4 = _mm_set1_epi32(int32_t(4 * dv));
  // One pixel from its two pixel pairs and its lane of the weights: each
  // pair channel by channel (r0 r1 g0 g1 b0 b1 x0 x1) against (w0 w1) pairs.
  auto blend = [&](const COLORREF* top, const COLORREF* bottom, __m128i wt, __m128i wb) {
    __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom));
    t = _mm_unpacklo_epi8(_mm_unpacklo_epi8(t, _mm_srli_si128(t, 4)), zero);
    b = _mm_unpacklo_epi8(_mm_unpacklo_epi8(b, _mm_srli_si128(b, 4)), zero);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(t, wt), _mm_madd_epi16(b, wb));
    return _mm_srli_epi32(_mm_add_epi32(sum, round), 2 * kWeightBits);
  };
  for (; i + 4 <= n; i += 4) {
    // Weights of the four pixels: lane k holds (w0 | w1 << 16) of pixel k,
    // for the upper pair and for the lower.
    const __m128i fx = _mm_and_si128(_mm_srli_epi32(fu, kFraction - kWeightBits), fractionMask);
    const __m128i fy = _mm_and_si128(_mm_srli_epi32(fv, kFraction - kWeightBits), fractionMask);
    const __m128i across =
        _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(fx, 16), fx), weightOne);  // 128 - fx | fx
    const __m128i up = _mm_sub_epi32(weightOne, fy);
    const __m128i wt = _mm_mullo_epi16(across, _mm_or_si128(up, _mm_slli_epi32(up, 16)));
    const __m128i wb = _mm_mullo_epi16(across, _mm_or_si128(fy, _mm_slli_epi32(fy, 16)));
    fu = _mm_add_epi32(fu, fu4);
    fv = _mm_add_epi32(fv, fv4);
    const COLORREF* rows[4][2];
    for (int k = 0; k < 4; ++k) {
      const int ix = int(u >> kFraction), iy = int(v >> kFraction);
      rows[k][0] = source.row(iy) + ix;
      rows[k][1] = source.row(iy + 1) + ix;
      u += du;
      v += dv;
    }
    const __m128i a = blend(rows[0][0], rows[0][1], _mm_shuffle_epi32(wt, 0x00), _mm_shuffle_epi32(wb, 0x00));
    const __m128i b = blend(rows[1][0], rows[1][1], _mm_shuffle_epi32(wt, 0x55), _mm_shuffle_epi32(wb, 0x55));
    const __m128i c = blend(rows[2][0], rows[2][1], _mm_shuffle_epi32(wt, 0xAA), _mm_shuffle_epi32(wb, 0xAA));
    const __m128i d = blend(rows[3][0], rows[3][1], _mm_shuffle_epi32(wt, 0xFF), _mm_shuffle_epi32(wb, 0xFF));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  for (; i < n; ++i, u += du, v += dv) {
    const int ix = int(u >> kFraction), iy = int(v >> kFraction);
    const int fx = int((u >> (kFraction - kWeightBits)) & (kWeightOne - 1));
    const int fy = int((v >> (kFraction - kWeightBits)) & (kWeightOne - 1));
    const COLORREF* top = source.row(iy) + ix;
    const COLORREF* bottom = source.row(iy + 1) + ix;
    out[i] = blendScalar(top[0], top[1], bottom[0], bottom[1], fx, fy);
  }
}

// Also the copy of every transform that takes pixel centres to pixel
// centres: a shift, a half turn or a quarter turn, each a walk along a row
// or down a column.
void nearestRun(const SourceRows& source, COLORREF* out, int n, int64_t u, int64_t v, int64_t du,
                int64_t dv) {
  if (dv == 0) {
    const COLORREF* row = source.row(int(v >> kFraction));
    if (du == kOne) {
      std::memcpy(out, row + (u >> kFraction), size_t(n) * sizeof(COLORREF));
      return;
    }
    for (int i = 0; i < n; ++i, u += du) out[i] = row[u >> kFraction];
    return;
  }
  if (du == 0) {
    const COLORREF* column = source.base + (u >> kFraction);
    if ((dv & (kOne - 1)) == 0) {  // whole rows a step: a quarter turn
      const ptrdiff_t step = ptrdiff_t(dv >> kFraction) * ptrdiff_t(source.stride);
      ptrdiff_t at = ptrdiff_t(v >> kFraction) * ptrdiff_t(source.stride);
      for (int i = 0; i < n; ++i, at += step) out[i] = column[at];
      return;
    }
    for (int i = 0; i < n; ++i, v += dv) out[i] = column[size_t(v >> kFraction) * source.stride];
    return;
  }
  for (int i = 0; i < n; ++i, u += du, v += dv) out[i] = source.row(int(v >> kFraction))[u >> kFraction];
}

int64_t toFixed(double value) { return std::llround(value * double(kOne)); }

}  // namespace

bool turnedCopy(BitmapObject* dst, const BitmapObject* bitmap, const TurnedCopy& copy, bool halftone) {
  const int colLo = copy.colLo, colHi = copy.colHi, rowLo = copy.rowLo, rowHi = copy.rowHi;
  if (colLo >= colHi || rowLo >= rowHi) return true;
  const Region region{int(std::max<int64_t>(copy.x0, 0)), int(std::min<int64_t>(copy.x1, bitmap->width)),
                      int(std::max<int64_t>(copy.y0, 0)), int(std::min<int64_t>(copy.y1, bitmap->height))};
  if (region.x0 >= region.x1 || region.y0 >= region.y1) return true;
  // Source position of a destination pixel's centre.
  const double dudx = copy.dudx, dvdx = copy.dvdx, dudy = copy.dudy, dvdy = copy.dvdy;
  auto sourceU = [&](double x, double y) {
    return copy.sourceX + dudx * (x - copy.originX) + dudy * (y - copy.originY);
  };
  auto sourceV = [&](double x, double y) {
    return copy.sourceY + dvdx * (x - copy.originX) + dvdy * (y - copy.originY);
  };
  const int64_t du = toFixed(dudx), dv = toFixed(dvdx);

  const SourceRows source(bitmap);
  // A transform that takes pixel centres to pixel centres (a quarter turn,
  // a flip, a shift) blends nothing: the one pixel under each point is the blend.
  auto whole = [](double a) { return std::fabs(a - std::round(a)) < 1e-9; };
  const bool exact = (std::fabs(dudx) + std::fabs(dvdx) == 1.0) && whole(dudx) && whole(dvdx) &&
                     whole(dudy) && whole(dvdy) && whole(sourceU(colLo + 0.5, rowLo + 0.5) - 0.5) &&
                     whole(sourceV(colLo + 0.5, rowLo + 0.5) - 0.5);
  const bool bilinear = halftone && !exact;
  // Each row's span of pixels whose source point lies in the region (the
  // others stay), and within it the span whose four neighbours all do.
  struct RowSpan {
    int64_t u, v;  // at colLo
    int k0, k1, i0, i1;
  };
  static thread_local std::vector<RowSpan> spans;
  spans.resize(size_t(rowHi - rowLo));
  const int64_t n = colHi - colLo;
  for (int y = rowLo; y < rowHi; ++y) {
    RowSpan& r = spans[size_t(y - rowLo)];
    r.u = toFixed(sourceU(colLo + 0.5, y + 0.5));
    r.v = toFixed(sourceV(colLo + 0.5, y + 0.5));
    int64_t k0 = 0, k1 = n;
    narrowSpan(r.u, du, int64_t(region.x0) * kOne, int64_t(region.x1) * kOne, k0, k1);
    narrowSpan(r.v, dv, int64_t(region.y0) * kOne, int64_t(region.y1) * kOne, k0, k1);
    int64_t i0 = k0, i1 = k1;
    if (bilinear) {
      narrowSpan(r.u, du, int64_t(region.x0) * kOne + kHalf, int64_t(region.x1 - 1) * kOne + kHalf, i0, i1);
      narrowSpan(r.v, dv, int64_t(region.y0) * kOne + kHalf, int64_t(region.y1 - 1) * kOne + kHalf, i0, i1);
      if (i0 >= i1) i0 = i1 = k1;
    }
    r.k0 = int(k0);
    r.k1 = int(std::max(k0, k1));
    r.i0 = int(i0);
    r.i1 = int(i1);
  }
  // Tiles of the destination a few cache lines wide, down one strip after
  // another: within a tile the source rows a turned copy walks across stay
  // cached from one destination row to the next. The source box of the tile
  // to come is asked for while this one is drawn, a little each row: a
  // turned walk meets new lines all along a row, and each would otherwise
  // wait for memory. (Along a source row, or four rows at a time in a quarter
  // turn, the processor sees the walk itself.)
  constexpr int kStrip = 64, kTileRows = 32;
  const bool quarterTurn = !bilinear && du == 0 && (dv == kOne || dv == -kOne);
  struct Box {
    int top = 0, bottom = 0, left = 0, right = 0;  // source rows and columns, inclusive
    int64_t lines = 0;
    int row = 0, column = 0;  // the next line to ask for
    // Asks for the next `count` lines of the box, row by row.
    void ask(const SourceRows& source, int64_t count) {
      for (; count > 0 && row <= bottom; --count) {
        __builtin_prefetch(source.row(row) + column);
        column += kLine;
        if (column > right) {
          column = left;
          ++row;
        }
      }
    }
  };
  auto boxOf = [&](int left, int top) {
    Box box;
    if (dv == 0 || quarterTurn || left >= n || top >= rowHi) return box;
    const int right = int(std::min<int64_t>(left + kStrip, n)), bottom = std::min(top + kTileRows, rowHi);
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (int x : {colLo + left, colLo + right})
      for (int y : {top, bottom}) {
        u0 = std::min(u0, sourceU(x, y)), u1 = std::max(u1, sourceU(x, y));
        v0 = std::min(v0, sourceV(x, y)), v1 = std::max(v1, sourceV(x, y));
      }
    box.left = int(std::clamp(std::floor(u0) - 1, double(region.x0), double(region.x1 - 1)));
    box.right = int(std::clamp(std::ceil(u1) + 1, double(region.x0), double(region.x1 - 1)));
    box.top = int(std::clamp(std::floor(v0) - 1, double(region.y0), double(region.y1 - 1)));
    box.bottom = int(std::clamp(std::ceil(v1) + 1, double(region.y0), double(region.y1 - 1)));
    box.lines = int64_t(box.bottom - box.top + 1) * ((box.right - box.left) / kLine + 1);
    box.row = box.top;
    box.column = box.left;
    return box;
  };
#ifdef __SSE2__
  // A quarter turn four rows at a time: blocks of 4 x 4 pixels, four source
  // rows read across and put down the destination's columns, the rest of
  // each row as any copy. Returns the first row it left.
  auto quarterTurnRows = [&](int y, int bottom, int left, int right, auto askAhead) {
    for (; y + 4 <= bottom; y += 4) {
      const RowSpan* rows = &spans[size_t(y - rowLo)];
      int common0 = left, common1 = right;
      for (int j = 0; j < 4; ++j)
        common0 = std::max(common0, rows[j].k0), common1 = std::min(common1, rows[j].k1);
      if (common1 - common0 < 4) return y;
      askAhead();
      const int c0 = int(rows[0].u >> kFraction), c3 = int(rows[3].u >> kFraction);
      const bool rising = c3 > c0;
      const int firstColumn = std::min(c0, c3);
      int k = common0;
      for (; k + 4 <= common1; k += 4) {
        __m128i l[4];
        for (int i = 0; i < 4; ++i)
          l[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
              source.row(int((rows[0].v + (k + i) * dv) >> kFraction)) + firstColumn));
        const __m128i t0 = _mm_unpacklo_epi32(l[0], l[1]), t1 = _mm_unpacklo_epi32(l[2], l[3]);
        const __m128i t2 = _mm_unpackhi_epi32(l[0], l[1]), t3 = _mm_unpackhi_epi32(l[2], l[3]);
        const __m128i columns[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                    _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
        for (int j = 0; j < 4; ++j)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst->row(y + j) + colLo + k),
                           columns[rising ? j : 3 - j]);
      }
      for (int j = 0; j < 4; ++j) {
        const RowSpan& r = rows[j];
        COLORREF* out = dst->row(y + j) + colLo;
        const int from = std::max(r.k0, left), to = std::min(r.k1, right);
        if (from < common0)
          nearestRun(source, out + from, common0 - from, r.u + from * du, r.v + from * dv, du, dv);
        if (k < to) nearestRun(source, out + k, to - k, r.u + k * du, r.v + k * dv, du, dv);
      }
    }
    return y;
  };
#endif
  for (int left = 0; left < n; left += kStrip) {
    const int right = int(std::min<int64_t>(left + kStrip, n));
    for (int top = rowLo; top < rowHi; top += kTileRows) {
      Box next = top + kTileRows < rowHi ? boxOf(left, top + kTileRows) : boxOf(left + kStrip, rowLo);
      const int bottom = std::min(top + kTileRows, rowHi);
      const int64_t share = (next.lines + kTileRows - 1) / kTileRows;
      int y = top;
#ifdef __SSE2__
      if (quarterTurn) y = quarterTurnRows(y, bottom, left, right, [&] { next.ask(source, 4 * share); });
#endif
      for (; y < bottom; ++y) {
        next.ask(source, share);
        const RowSpan& r = spans[size_t(y - rowLo)];
        const int k0 = std::max(r.k0, left), k1 = std::min(r.k1, right);
        if (k0 >= k1) continue;
        COLORREF* out = dst->row(y) + colLo;
        auto at = [&](int k) { return std::pair{r.u + k * du, r.v + k * dv}; };
        if (!bilinear) {
          nearestRun(source, out + k0, k1 - k0, at(k0).first, at(k0).second, du, dv);
          continue;
        }
        const int i0 = std::clamp(r.i0, k0, k1), i1 = std::clamp(r.i1, i0, k1);
        for (int k = k0; k < i0; ++k) out[k] = bilinearClamped(source, region, at(k).first, at(k).second);
        if (i0 < i1) bilinearRun(source, out + i0, i1 - i0, at(i0).first, at(i0).second, du, dv);
        for (int k = i1; k < k1; ++k) out[k] = bilinearClamped(source, region, at(k).first, at(k).second);
      }
    }
  }
  return true;
}

BOOL PlgBlt(HDC dest, const POINT* points, HDC src, int srcX, int srcY, int width, int height, HBITMAP mask,
            int, int) {
  if (!dest || !points || !src || mask || width <= 0 || height <= 0) return FALSE;
  BitmapObject* dst = dest->bitmap;
  const BitmapObject* bitmap = src->bitmap;
  if (!dst || !bitmap) return TRUE;
  // A turned copy cannot read what it overwrites, and none goes into a map.
  if (bitmap == dst || dst->tiles) return FALSE;
  // Destination = P0 + A (source - source corner), A's columns the images of
  // one source pixel across and one down.
  const double p0x = points[0].x, p0y = points[0].y;
  const double ax = (double(points[1].x) - p0x) / width, ay = (double(points[1].y) - p0y) / width;
  const double bx = (double(points[2].x) - p0x) / height, by = (double(points[2].y) - p0y) / height;
  const double det = ax * by - bx * ay;
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return FALSE;
  TurnedCopy copy;
  copy.originX = p0x;
  copy.originY = p0y;
  copy.sourceX = srcX;
  copy.sourceY = srcY;
  copy.dudx = by / det;
  copy.dvdx = -ay / det;
  copy.dudy = -bx / det;
  copy.dvdy = ax / det;
  copy.x0 = srcX;
  copy.x1 = int64_t(srcX) + width;
  copy.y0 = srcY;
  copy.y1 = int64_t(srcY) + height;
  // The parallelogram's box on the destination.
  const double xs[4] = {p0x, double(points[1].x), double(points[2].x),
                        double(points[1].x) + double(points[2].x) - p0x};
  const double ys[4] = {p0y, double(points[1].y), double(points[2].y),
                        double(points[1].y) + double(points[2].y) - p0y};
  copy.colLo = int(std::clamp(std::floor(*std::min_element(xs, xs + 4)), 0.0, double(dst->width)));
  copy.colHi = int(std::clamp(std::ceil(*std::max_element(xs, xs + 4)), 0.0, double(dst->width)));
  copy.rowLo = int(std::clamp(std::floor(*std::min_element(ys, ys + 4)), 0.0, double(dst->height)));
  copy.rowHi = int(std::clamp(std::ceil(*std::max_element(ys, ys + 4)), 0.0, double(dst->height)));
  if (bitmap->tiles) return tiledTurnedCopy(dest, src, copy);
  return turnedCopy(dst, bitmap, copy, dest->stretchMode == HALFTONE) ? TRUE : FALSE;
}
