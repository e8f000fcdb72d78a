// One map paint (size query, bands, the stretch and the marker) from a
// 4000 x 4000 canvas, against a memcpy of one screen frame.
#include "map/view.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "platform/host.h"
#include "resources/resources.h"

namespace {

LRESULT plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// The largest screen; smaller views paint its top-left part.
HWND mapWindow() {
  static HWND window = [] {
    HostOptions options;
    options.headless = true;
    options.screenWidth = 1920;
    options.screenHeight = 1080;
    if (!platformStart(options)) return HWND(nullptr);
    shellState.instance = &kestraResources;
    WNDCLASSW c{};
    c.lpfnWndProc = plainProc;
    c.hInstance = shellState.instance;
    c.lpszClassName = u"ViewBench";
    RegisterClassW(&c);
    HWND w = CreateWindowExW(0, u"ViewBench", u"", WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr,
                             shellState.instance, nullptr);
    std::vector<COLORREF> pixels(size_t(4000) * 4000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = COLORREF(i * 2654435761u) & 0x00FFFFFF;
    mapCanvas.pictureBitmap = CreateBitmap(4000, 4000, 1, 32, pixels.data());
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
    mapCanvas.mapLoaded = 1;
    gpsFix.hasFix = 1;
    paintView(w);  // markers and the one-shot clear out of the way
    return w;
  }();
  return window;
}

void BM_PaintView(benchmark::State& state) {
  HWND window = mapWindow();
  if (!window) {
    state.SkipWithError("no headless screen");
    return;
  }
  viewState.screenWidth = int(state.range(0));
  viewState.screenHeight = int(state.range(1));
  viewState.zoom = float(state.range(2)) / 100.0f;
  viewState.invert = int(state.range(3));
  viewState.centerX = 2000;
  viewState.centerY = 2000;
  for (auto _ : state) paintView(window);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(1) * 4);
}

void BM_MemcpyFrame(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void screens(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{1920, 1080}, std::pair{800, 480}})
    for (int zoom : {50, 100, 200})
      for (int invert : {0, 1}) b->Args({size.first, size.second, zoom, invert});
}

BENCHMARK(BM_PaintView)
    ->Apply(screens)
    ->ArgNames({"w", "h", "zoom%", "invert"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)
    ->Args({1920, 1080})
    ->Args({800, 480})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
