// A screen's worth of map per paint: StretchBlt from a large canvas onto the
// screen at the three zooms, beside a plain memcpy of one screen frame.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// A shape layer: many two-point polylines, short segments on a large canvas.
void polylineSegments(benchmark::State& state) {
  Surface target(2048, 2048);
  HPEN pen = CreatePen(PS_SOLID, int(state.range(0)), RGB(200, 30, 30));
  HGDIOBJ old = SelectObject(target.dc, pen);
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<POINT> points(1 << 16);
  for (POINT& p : points) p = POINT{LONG(next() % 2300) - 120, LONG(next() % 2300) - 120};
  size_t i = 0;
  for (auto _ : state) {
    POINT segment[2] = {points[i & 0xFFFF], points[i & 0xFFFF]};
    segment[1].x += LONG(next() % 41) - 20;
    segment[1].y += LONG(next() % 41) - 20;
    Polyline(target.dc, segment, 2);
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  SelectObject(target.dc, old);
  DeleteObject(pen);
}

// Feature labels: short texts in small rectangles, transparent background;
// with arg 1 in Chinese, Japanese and Korean, drawn from fallback faces.
void drawTextLabels(benchmark::State& state) {
  Surface target(2048, 2048);
  SetBkMode(target.dc, TRANSPARENT);
  SetTextColor(target.dc, RGB(0, 0, 128));
  const char16_t* latin[] = {u"Main Street", u"River Ouse", u"B1257", u"Kestrel Wood", u"Harbour"};
  const char16_t* cjk[] = {u"\u4E2D\u5C71\u8DEF", u"\u6771\u4EAC\u99C5", u"\uC11C\uC6B8\uC5ED",
                           u"\u6E2F\u53E3 B1257", u"\u30AB\u30B9\u30C8\u30E9"};
  const char16_t* const* names = state.range(0) ? cjk : latin;
  int i = 0;
  for (auto _ : state) {
    const int x = (i * 97) % 1900;
    const int y = (i * 31) % 2000;
    RECT rect{x + 4, y + 4, x + 84, y + 19};
    DrawTextW(target.dc, names[i % 5], -1, &rect, 0);
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// On a shared machine the fastest of several repetitions is the fairest figure.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(polylineSegments)->Arg(1)->Arg(3)->ArgNames({"pen"});
BENCHMARK(drawTextLabels)->Arg(0)->Arg(1)->ArgNames({"cjk"});
BENCHMARK(frameMemcpy)
    ->Args({1920, 1080})
    ->Args({800, 480})
    ->ArgNames({"w", "h"})
    ->ComputeStatistics("min", fastest);
BENCHMARK(stretch)
    ->Apply(screens)
    ->ArgNames({"w", "h", "zoom%", "inverted"})
    ->ComputeStatistics("min", fastest);
