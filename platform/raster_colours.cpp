// A colour table over a rectangle: each channel of each pixel through its
// own table, eight pixels at a time with gathers where the processor has
// them (a night palette passes over the whole screen at every paint).

#include <algorithm>
#include <cstdint>

#include "platform/raster_internal.h"
#include "platform/raster_kernels.h"

namespace {

inline COLORREF throughTable(COLORREF p, const ColourTable& table) {
  return COLORREF(table.red[p & 0xFF]) | (COLORREF(table.green[(p >> 8) & 0xFF]) << 8) |
         (COLORREF(table.blue[(p >> 16) & 0xFF]) << 16);
}

#ifdef KESTRA_AVX2
// The three tables widened to 32 bits, each value already in its channel's place.
struct WideTables {
  int32_t red[256], green[256], blue[256];
};

// Returns how many pixels it did, a multiple of eight.
__attribute__((target("avx2"))) int64_t throughTablesAvx2(COLORREF* row, int64_t n, const WideTables& wide) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    const __m256i r = _mm256_i32gather_epi32(wide.red, _mm256_and_si256(p, low), 4);
    const __m256i g = _mm256_i32gather_epi32(wide.green, _mm256_and_si256(_mm256_srli_epi32(p, 8), low), 4);
    const __m256i b = _mm256_i32gather_epi32(wide.blue, _mm256_and_si256(_mm256_srli_epi32(p, 16), low), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_or_si256(r, _mm256_or_si256(g, b)));
  }
  return i;
}
#endif

}  // namespace

BOOL applyColourTable(HDC dc, int x, int y, int width, int height, const ColourTable& table) {
  if (!dc) return FALSE;
  BitmapObject* bmp = dc->bitmap;
  if (!bmp || width <= 0 || height <= 0) return TRUE;
  if (bmp->tiles) return FALSE;  // the screen's colours only; a map read by windows has no rows here
  const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t(x) + width, bmp->width);
  const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t(y) + height, bmp->height);
  if (left >= right || top >= bottom) return TRUE;
#ifdef KESTRA_AVX2
  const bool wide = rasterWideKernelsOn();
  WideTables tables;
  if (wide)
    for (int i = 0; i < 256; ++i) {
      tables.red[i] = table.red[i];
      tables.green[i] = int32_t(table.green[i]) << 8;
      tables.blue[i] = int32_t(table.blue[i]) << 16;
    }
#endif
  for (int64_t r = top; r < bottom; ++r) {
    COLORREF* row = bmp->row(int(r)) + left;
    const int64_t n = right - left;
    int64_t c = 0;
#ifdef KESTRA_AVX2
    if (wide) c = throughTablesAvx2(row, n, tables);
#endif
    for (; c < n; ++c) row[c] = throughTable(row[c], table);
  }
  return TRUE;
}
