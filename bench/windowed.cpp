// Paints of a map read by windows: a 40000 x 40000 deflate GeoTIFF with
// overviews (made by bench/maps.sh into the build folder), at 1920 x 1080 and
// each zoom, and a drive across it at 10 fixes a second for 60 s with paints
// at 60 a second as the real window gives them: the paint's median, 99th
// percentile and longest time, window moves included. Paints never wait for
// the disk here, as in the real window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_window.h"
#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "map/canvas.h"
#include "map/view.h"
#include "platform/host.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"
#include "resources/resources.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string hugeMap() {
  const std::string maps = std::string(KESTRA_BINARY_DIR) + "/bench-maps";
  const std::string path = maps + "/huge.tif";
  if (std::system(("test -f '" + path + "' || bash '" + std::string(KESTRA_SOURCE_DIR) + "/bench/maps.sh' '" +
                   maps + "' >&2")
                      .c_str()) != 0)
    return {};
  return path;
}

HWND mapWindow() {
  static HWND window = [] {
    HWND w = benchScreenWindow();
    if (!w) return HWND(nullptr);
    // As in the real window: paints never wait for tiles.
    setTiledPaintsWait(false);
    const std::string path = hugeMap();
    HBITMAP picture = path.empty() ? nullptr : SHLoadDIBitmap(utf8ToUtf16(path).c_str());
    if (!picture || !tiledPixels(picture)) return HWND(nullptr);
    installPicture(picture);
    mapCanvas.mapLoaded = 1;
    gpsFix.hasFix = 1;
    viewState.screenWidth = 1920;
    viewState.screenHeight = 1080;
    return w;
  }();
  return window;
}

// Paints until the tiles around the centre are in, so the figure is of a paint.
void settle(HWND window) {
  for (int i = 0; i < 200; ++i) {
    paintView(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The window at the zoom of the first argument, in the middle of the map.
HWND middleAt(benchmark::State& state) {
  HWND window = mapWindow();
  if (!window) {
    state.SkipWithError("no map: bench/maps.sh could not make it");
    return nullptr;
  }
  viewState.zoom = float(state.range(0)) / 100.0f;
  viewState.centerX = 20000;
  viewState.centerY = 20000;
  return window;
}

void BM_WindowedPaint(benchmark::State& state) {
  HWND window = middleAt(state);
  if (!window) return;
  settle(window);
  for (auto _ : state) paintView(window);
  state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 4);
}

// Course up at an angle: the turned paint reads the part of the map it turns.
void BM_WindowedCourseUpPaint(benchmark::State& state) {
  HWND window = middleAt(state);
  if (!window) return;
  drivingView.orientation = Orientation::CourseUp;
  drivingView.mapAngle = float(state.range(1));
  settle(window);
  for (auto _ : state) paintView(window);
  drivingView = DrivingView{};
  state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 4);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_WindowedDrive(benchmark::State& state) {
  HWND window = mapWindow();
  if (!window) {
    state.SkipWithError("no map: bench/maps.sh could not make it");
    return;
  }
  viewState.zoom = 1.0f;
  const int seconds = int(state.range(0));
  std::vector<double> paints;
  for (auto _ : state) {
    viewState.centerX = 600;
    viewState.centerY = 600;
    settle(window);
    paints.clear();
    const Clock::time_point start = Clock::now();
    const auto frame = std::chrono::microseconds(16667);
    // Corner to corner in the time given: several screens a second, so the
    // window moves all the time.
    for (int f = 0; f < seconds * 60; ++f) {
      if (f % 6 == 0) {
        const double along = double(f) / (seconds * 60);
        viewState.centerX = 600 + int(along * 38800);
        viewState.centerY = 600 + int(along * 38800);
      }
      const Clock::time_point before = Clock::now();
      paintView(window);
      const Clock::time_point after = Clock::now();
      paints.push_back(std::chrono::duration<double, std::milli>(after - before).count());
      std::this_thread::sleep_until(start + frame * (f + 1));
    }
  }
  state.counters["median_ms"] = percentile(paints, 0.5);
  state.counters["p99_ms"] = percentile(paints, 0.99);
  state.counters["max_ms"] = percentile(paints, 1.0);
  state.counters["paints"] = double(paints.size());
}

BENCHMARK(BM_WindowedPaint)
    ->Arg(100)
    ->Arg(50)
    ->Arg(200)
    ->Arg(400)
    ->ArgName("zoom%")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowedCourseUpPaint)
    ->Args({100, 30})
    ->Args({200, 30})
    ->Args({400, 30})
    ->ArgNames({"zoom%", "angle"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowedDrive)->Arg(60)->ArgName("seconds")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
