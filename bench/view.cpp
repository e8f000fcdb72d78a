// One map paint (size query, bands, the stretch and the marker) from a
// 4000 x 4000 canvas, against a memcpy of one screen frame and, for the zoom
// out, against pixman's bilinear scaling of the same area. Course up: the
// turned paint (black ground, the turned copy, marker and north arrow)
// against pixman's bilinear rotation of the same area about the same point.
#include "map/view.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#ifdef KESTRA_HAVE_PIXMAN
#include <pixman.h>
#endif
#include <vector>

#include "bench/screen_window.h"
#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "platform/host.h"
#include "resources/resources.h"

namespace {

// The largest screen; smaller views paint its top-left part.
HWND mapWindow() {
  static HWND window = [] {
    HWND w = benchScreenWindow();
    if (!w) return HWND(nullptr);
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

// The window with the view's screen, zoom and invert from the arguments
// (w, h, zoom%, then `invert` as given), centred on the canvas.
HWND viewWindow(benchmark::State& state, int invert) {
  HWND window = mapWindow();
  if (!window) {
    state.SkipWithError("no headless screen");
    return nullptr;
  }
  viewState.screenWidth = int(state.range(0));
  viewState.screenHeight = int(state.range(1));
  viewState.zoom = float(state.range(2)) / 100.0f;
  viewState.invert = invert;
  viewState.centerX = 2000;
  viewState.centerY = 2000;
  return window;
}

void BM_PaintView(benchmark::State& state) {
  HWND window = viewWindow(state, int(state.range(3)));
  if (!window) return;
  for (auto _ : state) paintView(window);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(1) * 4);
}

// Course up at an angle, as the paint leaves it when no course steers it.
void BM_PaintCourseUp(benchmark::State& state) {
  HWND window = viewWindow(state, 0);
  if (!window) return;
  drivingView.orientation = Orientation::CourseUp;
  drivingView.mapAngle = float(state.range(3));
  drivingView.night = int(state.range(4));
  for (auto _ : state) paintView(window);
  drivingView = DrivingView{};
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

#ifdef KESTRA_HAVE_PIXMAN
// The canvas area a paint at this zoom shows, scaled onto the screen by pixman.
void BM_PixmanBilinear(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const double zoom = double(state.range(2)) / 100.0;
  std::vector<uint32_t> canvas(size_t(4000) * 4000);
  for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
  std::vector<uint32_t> screen(size_t(w) * h);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 4000, 4000, canvas.data(), 4000 * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, screen.data(), w * 4);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(zoom), pixman_double_to_fixed(zoom));
  pixman_image_set_transform(src, &scale);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const int srcX = int((2000 - w * zoom / 2) / zoom), srcY = int((2000 - h * zoom / 2) / zoom);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, srcX, srcY, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// The same turn by pixman: each screen pixel's source point about the
// position a third of the height above the bottom, blended bilinearly.
void BM_PixmanRotation(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const double zoom = double(state.range(2)) / 100.0;
  const double angle = double(state.range(3)) * 3.14159265358979323846 / 180.0;
  std::vector<uint32_t> canvas(size_t(4000) * 4000);
  for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
  std::vector<uint32_t> screen(size_t(w) * h);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 4000, 4000, canvas.data(), 4000 * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, screen.data(), w * 4);
  // Screen to canvas: about the anchor, turned by the angle, scaled by the zoom.
  pixman_transform_t transform;
  pixman_transform_init_translate(&transform, pixman_double_to_fixed(-w / 2),
                                  pixman_double_to_fixed(-(h - h / 3)));
  pixman_transform_rotate(&transform, nullptr, pixman_double_to_fixed(std::cos(angle)),
                          pixman_double_to_fixed(std::sin(angle)));
  pixman_transform_scale(&transform, nullptr, pixman_double_to_fixed(zoom), pixman_double_to_fixed(zoom));
  pixman_transform_translate(&transform, nullptr, pixman_int_to_fixed(2000), pixman_int_to_fixed(2000));
  pixman_image_set_transform(src, &transform);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void turns(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{1920, 1080}, std::pair{800, 480}})
    for (int zoom : {50, 100, 200})
      for (int angle : {30, 90, 225}) b->Args({size.first, size.second, zoom, angle});
}

BENCHMARK(BM_PixmanRotation)
    ->Apply(turns)
    ->ArgNames({"w", "h", "zoom%", "angle"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_PixmanBilinear)
    ->Args({1920, 1080, 200})
    ->Args({1920, 1080, 400})
    ->Args({800, 480, 200})
    ->Args({800, 480, 400})
    ->ArgNames({"w", "h", "zoom%"})
    ->Unit(benchmark::kMicrosecond);
#endif

void screens(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{1920, 1080}, std::pair{800, 480}})
    for (int zoom : {25, 50, 100, 200, 400})
      for (int invert : {0, 1}) b->Args({size.first, size.second, zoom, invert});
}

BENCHMARK(BM_PaintView)
    ->Apply(screens)
    ->ArgNames({"w", "h", "zoom%", "invert"})
    ->Unit(benchmark::kMicrosecond);
void turnedScreens(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{1920, 1080}, std::pair{800, 480}})
    for (int zoom : {50, 100, 200})
      for (int angle : {30, 90, 225}) b->Args({size.first, size.second, zoom, angle, 0});
  // By night: the palette's pass over the screen on top.
  b->Args({1920, 1080, 100, 30, 1});
}

BENCHMARK(BM_PaintCourseUp)
    ->Apply(turnedScreens)
    ->ArgNames({"w", "h", "zoom%", "angle", "night"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyFrame)
    ->Args({1920, 1080})
    ->Args({800, 480})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
