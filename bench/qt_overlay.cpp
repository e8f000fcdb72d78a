// What the real window's overlay (ring, course arrow, scale bar) adds to the
// painting of one 1920 x 1080 frame, next to the frame alone.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "platform/qt/qt_internal.h"

namespace {

QGuiApplication& application() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_qt_overlay";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

void BM_FramePaint(benchmark::State& state) {
  application();
  const bool overlay = state.range(0) != 0;
  QImage frame(1920, 1080, QImage::Format_RGBX8888);
  frame.fill(QColor(40, 160, 90));
  QImage window(1920, 1080, QImage::Format_RGB32);
  OverlayState shown;
  shown.hasFix = true;
  shown.speedKmh = 50.0;
  shown.course = 125.0;
  shown.mapShown = true;
  shown.metresPerPixel = 55.7;
  shown.bottomMargin = 24;
  for (auto _ : state) {
    QPainter painter(&window);
    painter.drawImage(0, 0, frame);
    if (overlay) paintOverlay(painter, frame.size(), shown);
    painter.end();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_FramePaint)->Arg(0)->Arg(1)->ArgNames({"overlay"})->Unit(benchmark::kMicrosecond);

}  // namespace
