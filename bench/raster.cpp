// A screen's worth of map per paint: StretchBlt from a large canvas onto the
// screen at the three zooms, beside a plain memcpy of one screen frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/raster_internal.h"

namespace {

struct Surface {
  HDC dc;
  HBITMAP bitmap;
  Surface(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    SelectObject(dc, bitmap);
    for (size_t i = 0; i < bitmap->pixels.size(); ++i)
      bitmap->pixels[i] = COLORREF(i * 2654435761u) & 0x00FFFFFF;
  }
  ~Surface() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

Surface& canvas() {
  static Surface surface(4000, 4000);
  return surface;
}

void frameMemcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * sizeof(COLORREF);
  std::vector<char> from(bytes, 1);
  std::vector<char> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// range: screen width, screen height, zoom x 100, raster operation (0 copy, 1 inverted)
void stretch(benchmark::State& state) {
  const int w = int(state.range(0));
  const int h = int(state.range(1));
  const double zoom = double(state.range(2)) / 100.0;
  const DWORD rop = state.range(3) ? NOTSRCCOPY : SRCCOPY;
  Surface screen(w, h);
  const int sw = int(w * zoom);
  const int sh = int(h * zoom);
  const int sx = (4000 - sw) / 2;
  const int sy = (4000 - sh) / 2;
  HDC src = canvas().dc;
  for (auto _ : state) {
    StretchBlt(screen.dc, 0, 0, w, h, src, sx, sy, sw, sh, rop);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * int64_t(sizeof(COLORREF)));
}

void screens(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{800, 480}})
    for (int zoom : {50, 100, 200})
      for (int rop : {0, 1}) b->Args({w, h, zoom, rop});
}

}  // namespace

BENCHMARK(frameMemcpy)->Args({1920, 1080})->Args({800, 480})->ArgNames({"w", "h"});
BENCHMARK(stretch)->Apply(screens)->ArgNames({"w", "h", "zoom%", "inverted"});
