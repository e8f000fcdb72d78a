// The software raster: bitmaps of COLORREF pixels, memory drawing contexts,
// blits, fills, lines and pixels.
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRA_AVX2 1
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/raster_internal.h"
#include "platform/raster_kernels.h"

namespace {

// Colours are kept in the low 24 bits, so every stored pixel and object colour has a zero top
// byte. InvertOp relies on this to flip only those bits.
constexpr COLORREF kColourMask = 0x00FFFFFF;

// Shared default objects that stand in for a null selection slot in a context. Their stock flag
// makes hold, letGo and DeleteObject leave them alone.
struct StockObjects {
  PenObject blackPen;
  BrushObject whiteBrush;
  BrushObject blackBrush;
  BrushObject nullBrush;
  FontObject systemFont;
  // What a fresh memory context holds: selecting it back means "no bitmap".
  BitmapObject defaultBitmap;
  // All six objects are marked stock. The white brush gets its colour and the null brush is made
  // hollow, so fills skip it. The default bitmap is a 1x1 placeholder that is only compared by
  // address and never drawn on.
  StockObjects() {
    for (GdiObject* o : std::initializer_list<GdiObject*>{&blackPen, &whiteBrush, &blackBrush, &nullBrush,
                                                          &systemFont, &defaultBitmap})
      o->stock = true;
    whiteBrush.colour = 0x00FFFFFF;
    nullBrush.hollow = true;
    defaultBitmap.width = 1;
    defaultBitmap.height = 1;
    defaultBitmap.bitsPerPixel = 1;
    defaultBitmap.pixels.assign(1, 0);
  }
};

// Never destroyed, so other units' static destructors may still use it.
StockObjects& stock() {
  // Heap-allocated and never deleted, so the objects outlive every static destructor.
  static StockObjects* objects = new StockObjects;
  return *objects;
}

// Counts how many context slots hold a non-stock pen, brush or font. DeleteObject reads this count
// to decide whether to defer freeing.
void hold(GdiObject* object) {
  if (!object->stock) ++object->selections;
}

// True when the object was deleted while selected and is now freed.
bool letGo(GdiObject* object) {
  if (object->stock) return false;
  if (object->selections > 0) --object->selections;
  if (object->selections == 0 && object->deletePending) {
    delete object;
    return true;
  }
  return false;
}

// A null slot means the stock fallback is in effect, so previous is never null. Reselecting the
// current object returns early, so its count is not raised twice. The next object is held before
// the previous one is let go.
template <class T>
HGDIOBJ swapSelection(T*& slot, T* next, T& fallback) {
  T* previous = slot ? slot : &fallback;
  if (previous == next) return previous;
  hold(next);
  slot = next;
  // A freed object must not be handed back: the caller would select it again.
  if (letGo(previous)) return &fallback;
  return previous;
}

// Bitmaps carry no selection count. Instead selectedInto records the one context holding them.
// Selecting the stock default bitmap detaches the current one. Selecting a bitmap held by another
// context fails with nullptr and changes nothing.
HGDIOBJ selectBitmap(DcObject* dc, BitmapObject* bitmap) {
  BitmapObject* fallback = &stock().defaultBitmap;
  BitmapObject* previous = dc->bitmap ? dc->bitmap : fallback;
  if (bitmap == fallback) {
    if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
    dc->bitmap = nullptr;
    return previous;
  }
  if (bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;  // one context at a time
  if (dc->bitmap && dc->bitmap != bitmap) dc->bitmap->selectedInto = nullptr;
  dc->bitmap = bitmap;
  bitmap->selectedInto = dc;
  return previous;
}

// A null pen or brush slot falls back to the stock black pen or white brush.
const PenObject& penOf(const DcObject* dc) { return dc->pen ? *dc->pen : stock().blackPen; }
const BrushObject& brushOf(const DcObject* dc) { return dc->brush ? *dc->brush : stock().whiteBrush; }

// Fills the part of [left, right) x [top, bottom) that lies on the bitmap.
void fillClipped(BitmapObject* bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
                 COLORREF colour) {
  // The clip is done in int64_t, so RECT coordinates near the int limits cannot overflow. For
  // example, left -5 and right 3 on a 10-wide bitmap fill columns 0 to 2.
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

// ---------------------------------------------------------------- blits

int64_t floorDiv(__int128 a, int64_t b) {  // b > 0
  // C++ division truncates toward zero, so a negative inexact quotient is lowered by one. For
  // example, -7 / 2 gives -3, which is corrected to -4.
  __int128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return int64_t(q);
}

// One axis of a stretched copy. Destination pixel p of the extent d starting
// at x takes source position sx + floor((2 (p - x) + 1) s / (2 d)). Returns
// the destination range [lo, hi) on the bitmap whose source lies inside the
// source bitmap, and the source index of each of its pixels in map[0 ..).
struct AxisMap {
  // The destination range [lo, hi) after clipping, on the bitmap's own coordinates.
  int lo = 0;
  int hi = 0;
  // Points into the caller's storage vector and stays valid only until that vector is resized. It
  // is null when no source was given.
  int* map = nullptr;
};

bool mapAxis(int64_t x, int64_t d, int64_t sx, int64_t s, int64_t destLimit, int64_t srcLimit,
             std::vector<int>& storage, AxisMap& out) {
  // A negative extent d covers [x + d, x) and mirrors the copy. Both cases are then clipped to [0,
  // destLimit).
  int64_t p0 = std::max<int64_t>(d > 0 ? x : x + d, 0);
  int64_t p1 = std::min<int64_t>(d > 0 ? x + d : x, destLimit);
  if (p0 >= p1) return false;
  if (srcLimit < 0) {  // no source: the whole clipped extent
    out.lo = int(p0);
    out.hi = int(p1);
    return true;
  }
  // q and r are the floor and remainder of num / den for the current pixel. Each pixel adds 2s to
  // num, split into stepQ and stepR, so no division runs in the loop. Trace with x 0, d 4, s 2, sx
  // 0: q 0, r 2, stepR 4. r then goes 6, 10→2 (q 1), 6. The map is 0, 0, 1, 1.
  int64_t den = 2 * d;
  int64_t step = 2 * s;
  __int128 num = __int128(2 * (p0 - x) + 1) * s;
  // floorDiv needs a positive divisor. Negating numerator, step and denominator together keeps
  // every quotient the same.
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
    // stepR is below den and r was below den, so one subtraction restores 0 <= r < den.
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
  // Identity operation for SRCCOPY. InvertOp below serves NOTSRCCOPY.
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
  // andnot computes ~v & mask, the same result as the scalar apply.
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
  // For example, map 3, 5, 7, 9 has a first step of 2 and a span of 6 = 2 × 3, so it is
  // EverySecond.
  if (map[1] - map[0] == 2 && map[n - 1] - map[0] == 2 * (n - 1)) return ColumnShape::EverySecond;
  // Phase 1 means the first destination pixel is the second copy of map[0]. For example, 5, 6, 6,
  // 7, 7 matches map[0] + (i + 1) / 2.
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
  // For a plain copy, memcpy does the work. The loop splits it into 256-pixel chunks so that each
  // chunk can prefetch the matching part of the next row, one call every 16 pixels (64 bytes).
  if constexpr (std::is_same_v<Op, CopyOp>) {
    for (int i = 0; i < n; i += 256) {
      const int chunk = std::min(256, n - i);
      for (int k = 0; k < chunk; k += 16) prefetch(next + i + k);
      std::memcpy(d + i, s + i, size_t(chunk) * sizeof(COLORREF));
    }
  } else {
    int i = 0;
#ifdef __SSE2__
    // Four pixels per 128-bit load and store. The scalar loop below finishes the remainder.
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
    // Lanes 0 and 2 of both loads give s[2i], s[2i+2], s[2i+4] and s[2i+6].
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
  // The lone first pixel is written alone. Advancing both pointers then leaves a phase-0 run,
  // where d[i] is s[i / 2].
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
    // Four source pixels become eight: unpacklo gives s0 s0 s1 s1 and unpackhi gives s2 s2 s3 s3.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Op::apply4(_mm_unpacklo_epi32(a, a)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), Op::apply4(_mm_unpackhi_epi32(a, a)));
  }
#endif
  for (; i < n; ++i) d[i] = Op::apply(s[i / 2]);
}

template <class Op>
void mappedRow(COLORREF* __restrict d, const COLORREF* __restrict s, const COLORREF* next,
               const int* __restrict map, int n) {
  // Here s is the row start, not an offset row, because map holds absolute source columns.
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
    // Reordering the 64-bit pairs as 0, 2, 1, 3 turns the lane-wise result into a0 a2 a4 a6 b0 b2
    // b4 b6.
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
  // Index vectors that duplicate source lanes 0 to 3 and 4 to 7, so one load of eight source
  // pixels fills sixteen destination pixels.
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
  // This fills in the CPU feature data that __builtin_cpu_supports reads, which matters if this
  // runs before static constructors.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool& wideKernels() {
  // The CPU is probed once, on first use. The returned reference lets rasterAllowWideKernels
  // change the choice later.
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
        // A plain SRCCOPY falls through to the memcpy path, and Mapped has no AVX2 kernel. Every
        // other shape returns from here when wide is set.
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
  // This phase matters only for the Doubled shape and matches the value shapeOf tested.
  const int phase = n > 1 && colMap[1] != colMap[0] ? 1 : 0;
  // The shaped kernels step through source columns themselves from the first mapped column. Mapped
  // indexes from the row start with absolute columns.
  const int start = shape == ColumnShape::Mapped ? 0 : colMap[0];
  const bool wide = wideKernels();
  const COLORREF* previousDst = nullptr;
  int previousSrc = -1;
  for (int y = rows.lo; y < rows.hi; ++y) {
    const int sy = rows.map[y - rows.lo];
    COLORREF* d = dst->row(y) + cols.lo;
    // The previous destination row already holds the transformed pixels, so it is copied as is and
    // the operation is not applied twice.
    if (sy == previousSrc) {  // a source row repeated by enlargement
      std::memcpy(d, previousDst, size_t(n) * sizeof(COLORREF));
    } else {
      // The next different source row, within two rows (enlargement repeats rows).
      int nextSy = sy;
      // Looks ahead at most two destination rows for a different source row to prefetch. If none
      // is found, next is the current row.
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
  // BLACKNESS and WHITENESS ignore the source. Any other operation apart from SRCCOPY and
  // NOTSRCCOPY is refused.
  const bool fill = rop == BLACKNESS || rop == WHITENESS;
  if (!fill && rop != SRCCOPY && rop != NOTSRCCOPY) return FALSE;
  if (!fill && !src) return FALSE;
  BitmapObject* dst = dest->bitmap;
  // Without a selected bitmap, or with an empty extent, nothing is drawn, but the call still
  // reports success.
  if (!dst || width == 0 || height == 0) return TRUE;
  if (fill) {
    AxisMap cols;
    AxisMap rows;
    static thread_local std::vector<int> unused;
    // A step of 1 and srcLimit -1 make mapAxis only clip the destination extent.
    if (mapAxis(x, width, 0, 1, dst->width, -1, unused, cols) &&
        mapAxis(y, height, 0, 1, dst->height, -1, unused, rows))
      fillClipped(dst, cols.lo, rows.lo, cols.hi, rows.hi, rop == WHITENESS ? kColourMask : 0);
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
  // Only the rows from the lowest to the highest mapped source row are copied. The row map is
  // rebased onto the copy, and column indices stay valid because the copy keeps the full width.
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
  // Halftone is skipped when reading from the scratch copy. If halftoneStretch returns false, the
  // nearest-pixel path below runs.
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

// ---------------------------------------------------------------- lines

constexpr int64_t kSmall = int64_t(1) << 30;

// Rounds toward positive infinity for b > 0. For example, 7 / 2 gives 4.
int64_t ceilDiv(__int128 a, int64_t b) {  // b > 0
  __int128 q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return int64_t(q);
}

// A segment as steps k = 0 .. n - 1 along its major axis: major a0 + sa k,
// minor b0 + sb m(k) with m(k) = floor((2 k dm + n) / (2 n)). The end point
// (k = n) is not drawn.
struct Segment {
  // a is the major axis and b the minor one. dm never exceeds n, because makeSegment picks the
  // longer axis as major.
  int64_t a0, b0;
  int sa, sb;
  int64_t n, dm;
  bool xMajor;
  int64_t minorAt(int64_t k) const {
    // Below 2^30 steps, 2 k dm + n stays under 2^61 and fits in int64_t. Longer segments use
    // 128-bit arithmetic. For example, n 4 and dm 2 give m = 0, 1, 1, 2.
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
    // Solves a0 + sa k within [amin, amax] for k, for either direction of travel.
    k0 = std::max(k0, amin - s.a0);
    k1 = std::min(k1, amax - s.a0);
  } else {
    k0 = std::max(k0, s.a0 - amax);
    k1 = std::min(k1, s.a0 - amin);
  }
  if (k0 > k1) return false;
  // The minor bounds are turned into a range [mlo, mhi] of the offset m, measured away from b0 in
  // the direction sb.
  const int64_t mlo = s.sb > 0 ? bmin - s.b0 : s.b0 - bmax;
  const int64_t mhi = s.sb > 0 ? bmax - s.b0 : s.b0 - bmin;
  if (mlo > s.dm || mhi < 0) return false;
  if (s.dm == 0) return k0 <= k1;
  // m(k) >= mlo holds exactly when 2k dm + n >= 2n mlo, which gives the smallest such k. m is
  // non-decreasing in k, so this bounds the run from below.
  if (mlo > 0) k0 = std::max(k0, ceilDiv(__int128(s.n) * (2 * mlo - 1), 2 * s.dm));
  // m(k) <= mhi holds exactly when 2k dm + n < 2n (mhi + 1), so the last such k is one below this
  // ceiling.
  if (mhi < s.dm) k1 = std::min(k1, ceilDiv(__int128(s.n) * (2 * mhi + 1), 2 * s.dm) - 1);
  return k0 <= k1;
}

Segment makeSegment(POINT p, POINT q) {
  // The differences are taken in int64_t so that extreme int endpoints cannot overflow.
  const int64_t dx = int64_t(q.x) - p.x;
  const int64_t dy = int64_t(q.y) - p.y;
  Segment s;
  // When |dx| equals |dy|, x is taken as the major axis.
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
  // bEnd is the minor coordinate at the undrawn end point. Because m only grows, it bounds the
  // drawn pixels as well.
  const int64_t bEnd = s.b0 + s.sb * s.dm;
  int64_t k0 = 0;
  int64_t k1 = s.n - 1;
  // Both ends on the bitmap: every pixel between is too.
  const bool inside = std::min(s.a0, aEnd) >= 0 && std::max(s.a0, aEnd) <= amax &&
                      std::min(s.b0, bEnd) >= 0 && std::max(s.b0, bEnd) <= bmax;
  if (!inside && !clipSteps(s, 0, amax, 0, bmax, k0, k1)) return;
  // m and r are the quotient and remainder of 2 k dm + n over 2n, starting at k0. Each step adds
  // 2dm, and since dm <= n, m rises by at most one per step.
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
    // Pixels are written directly into the buffer at stride width. The clip above keeps each index
    // on the bitmap.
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
  // A step touches the bitmap when its square reaches [0, limit - 1], which puts its centre in [h
  // - w + 1, limit - 1 + h] on each axis. For example, w 3 gives [-1, limit].
  if (!clipSteps(s, h - w + 1, aLimit - 1 + h, h - w + 1, bLimit - 1 + h, k0, k1)) return;
  const int64_t aFirst = s.a0 + s.sa * k0;
  const int64_t aLast = s.a0 + s.sa * k1;
  const int64_t from = std::max<int64_t>(std::min(aFirst, aLast) - h, 0);
  const int64_t to = std::min<int64_t>(std::max(aFirst, aLast) - h + w - 1, aLimit - 1);
  for (int64_t a = from; a <= to; ++a) {
    // Steps whose square covers major coordinate a.
    int64_t kLo, kHi;
    if (s.sa > 0) {
      // A square covers a when its centre lies in [a - w + 1 + h, a + h]. That range is converted
      // to steps for either sign of sa.
      kLo = a - w + 1 + h - s.a0;
      kHi = a + h - s.a0;
    } else {
      kLo = s.a0 - a - h;
      kHi = s.a0 - a + w - 1 - h;
    }
    kLo = std::max(kLo, k0);
    kHi = std::min(kHi, k1);
    if (kLo > kHi) continue;
    // m is monotonic, so the extreme steps give the ends of the minor span. The span is then
    // widened by the square.
    const int64_t b1 = s.b0 + s.sb * s.minorAt(kLo);
    const int64_t b2 = s.b0 + s.sb * s.minorAt(kHi);
    const int64_t lo = std::max<int64_t>(std::min(b1, b2) - h, 0);
    const int64_t hi = std::min<int64_t>(std::max(b1, b2) - h + w - 1, bLimit - 1);
    if (lo > hi) continue;
    // When x is major, a is a column, so the span runs down that column. Otherwise it is a
    // contiguous run in row a.
    if (s.xMajor) {
      for (int64_t b = lo; b <= hi; ++b) bmp->row(int(b))[a] = colour;
    } else {
      COLORREF* row = bmp->row(int(a));
      std::fill(row + lo, row + hi + 1, colour);
    }
  }
}

void drawSegment(BitmapObject* bmp, POINT p, POINT q, const PenObject& pen) {
  // A zero-length segment draws nothing, because its one step is the excluded end point.
  if (p.x == q.x && p.y == q.y) return;
  const Segment s = makeSegment(p, q);
  const COLORREF colour = pen.colour & kColourMask;
  if (pen.width <= 1)
    thinSegment(bmp, s, colour);
  else
    wideSegment(bmp, s, pen.width, colour);
}

bool fitsInMemory(size_t bytes) {
  // Compares the request against physical memory. If sysconf cannot report it, the allocation is
  // let through.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;
  return bytes / size_t(pageSize) < size_t(pages);
}

}  // namespace

// ---------------------------------------------------------------- objects

void rasterAllowWideKernels(bool allowed) { wideKernels() = allowed && avx2Present(); }

// Non-positive sizes, byte counts that overflow size_t and requests larger than physical memory
// all return nullptr. Otherwise the caller owns a bitmap whose pixels start at 0.
BitmapObject* newBitmap(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t count = size_t(width) * size_t(height);
  if (count > std::numeric_limits<size_t>::max() / sizeof(COLORREF)) return nullptr;
  // Touching more pages than the machine has would end in the kernel's
  // out-of-memory killer rather than a clean failure.
  if (!fitsInMemory(count * sizeof(COLORREF))) return nullptr;
  try {
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->pixels.assign(count, 0);
    return bitmap.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The bitmap is detached only if this context is its recorded owner. letGo may free a pen, brush
// or font whose deletion was deferred.
void releaseDcSelections(DcObject* dc) {
  if (!dc) return;
  if (dc->bitmap && dc->bitmap->selectedInto == dc) dc->bitmap->selectedInto = nullptr;
  dc->bitmap = nullptr;
  if (dc->pen) letGo(dc->pen);
  if (dc->brush) letGo(dc->brush);
  if (dc->font) letGo(dc->font);
  dc->pen = nullptr;
  dc->brush = nullptr;
  dc->font = nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
  // A bitsPerPixel of 0 is stored as 32. The bits are read as one 32-bit COLORREF per pixel,
  // masked to 24 bits.
  BitmapObject* bitmap = newBitmap(width, height, bitsPerPixel ? int(bitsPerPixel) : 32);
  if (bitmap && bits) {
    const COLORREF* in = static_cast<const COLORREF*>(bits);
    for (size_t i = 0; i < bitmap->pixels.size(); ++i) bitmap->pixels[i] = in[i] & kColourMask;
  }
  return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return newBitmap(width, height, 32); }

// Only bitmaps are described. A null out returns the size needed, and a buffer that is too small
// returns 0.
int GetObjectW(HGDIOBJ object, int size, void* out) {
  if (!object || object->kind != GdiObject::Kind::Bitmap) return 0;
  if (!out) return int(sizeof(BITMAP));
  if (size < int(sizeof(BITMAP))) return 0;
  auto* bitmap = static_cast<BitmapObject*>(object);
  BITMAP info{};
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  // Rows are always four bytes per pixel, and bmBitsPixel is reported as 32 whatever bitsPerPixel
  // was stored. bmBits points into the live pixel vector, not a copy.
  info.bmWidthBytes = bitmap->width * LONG(sizeof(COLORREF));
  info.bmPlanes = 1;
  info.bmBitsPixel = 32;
  info.bmBits = bitmap->pixels.data();
  std::memcpy(out, &info, sizeof info);
  return int(sizeof(BITMAP));
}

// The argument is ignored. Allocation failure gives nullptr.
HDC CreateCompatibleDC(HDC) { return new (std::nothrow) DcObject; }

// Returns the object previously in effect, which may be a stock fallback. It returns nullptr for
// null arguments, an unknown kind or a bitmap owned by another context.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Bitmap: return selectBitmap(dc, static_cast<BitmapObject*>(object));
    case GdiObject::Kind::Pen:
      return swapSelection(dc->pen, static_cast<PenObject*>(object), stock().blackPen);
    case GdiObject::Kind::Brush:
      return swapSelection(dc->brush, static_cast<BrushObject*>(object), stock().whiteBrush);
    case GdiObject::Kind::Font:
      return swapSelection(dc->font, static_cast<FontObject*>(object), stock().systemFont);
  }
  return nullptr;
}

BOOL DeleteDC(HDC dc) {
  // The selections are released first, so deferred deletions can complete before the context is
  // freed.
  if (!dc || dc->window) return FALSE;  // a window's context is given back with ReleaseDC
  releaseDcSelections(dc);
  delete dc;
  return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  // Deleting a stock object reports success and does nothing.
  if (object->stock) return TRUE;
  if (object->kind == GdiObject::Kind::Bitmap) {
    auto* bitmap = static_cast<BitmapObject*>(object);
    // A selected bitmap is unhooked from its context and freed at once. Pens, brushes and fonts
    // that are still selected are only marked, and letGo frees them later.
    if (bitmap->selectedInto) bitmap->selectedInto->bitmap = nullptr;
  } else if (object->selections > 0) {
    object->deletePending = true;
    return TRUE;
  }
  delete object;
  return TRUE;
}

HGDIOBJ GetStockObject(int which) {
  // Only these four are reachable. Any other value returns nullptr.
  switch (which) {
    case WHITE_BRUSH: return &stock().whiteBrush;
    case BLACK_BRUSH: return &stock().blackBrush;
    case NULL_BRUSH: return &stock().nullBrush;
    case BLACK_PEN: return &stock().blackPen;
  }
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto* pen = new (std::nothrow) PenObject;
  if (!pen) return nullptr;
  pen->style = style;
  // Widths below 1 become 1, which drawSegment draws as a thin line. Of the pen, drawSegment reads
  // only width and colour.
  pen->width = std::max(width, 1);
  pen->colour = colour & kColourMask;
  return pen;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* brush = new (std::nothrow) BrushObject;
  if (!brush) return nullptr;
  brush->colour = colour & kColourMask;
  return brush;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!dc) return CLR_INVALID;
  // Each setter returns the value it replaced.
  return std::exchange(dc->textColour, colour & kColourMask);
}

int SetBkMode(HDC dc, int mode) {
  // Any mode other than these two is refused with 0 and leaves the context unchanged.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

int SetStretchBltMode(HDC dc, int mode) {
  // Of these modes, only HALFTONE changes what stretch does.
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(dc->stretchMode, mode);
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->bkColour, colour & kColourMask);
}

// ---------------------------------------------------------------- drawing

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  // An unscaled copy is a stretch whose source extent equals the destination extent.
  return stretch(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  return stretch(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect || !brush) return 0;
  // Reports 1 even when nothing is drawn, because there is no bitmap or the brush is hollow.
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
  // The corners are normalised so that the fill and the outline both cover [left, right) x [top,
  // bottom).
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return TRUE;
  const BrushObject& brush = brushOf(dc);
  if (!brush.hollow) fillClipped(bmp, left, top, right, bottom, brush.colour & kColourMask);
  const PenObject& pen = penOf(dc);
  // Segments leave out their end point, so the outline runs through right - 1 and bottom - 1, and
  // the last corner repeats the first to close the loop.
  const POINT corners[5] = {
      {left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
  // For a 1x1 rectangle all four corners coincide and each segment would be empty, so a one-pixel
  // segment is drawn instead.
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
  const PenObject& pen = penOf(dc);
  // Each segment leaves out its end point, so shared vertices are drawn once and the final point
  // is not drawn.
  for (int i = 0; i + 1 < count; ++i) drawSegment(bmp, points[i], points[i + 1], pen);
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!dc || !dc->bitmap) return CLR_INVALID;
  BitmapObject* bmp = dc->bitmap;
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  // Returns the masked colour actually stored, or CLR_INVALID when the point is off the bitmap.
  return bmp->row(y)[x] = colour & kColourMask;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc || !dc->bitmap) return CLR_INVALID;
  const BitmapObject* bmp = dc->bitmap;
  if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return CLR_INVALID;
  // Returns the stored pixel, whose top byte is zero.
  return bmp->row(y)[x];
}
