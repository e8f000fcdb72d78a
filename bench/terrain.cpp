// The overview of a tile and one relief drawing per mode and zoom.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/terrain_tile.h"
#include "core/terrain_view.h"
#include "core/view_state.h"
#include "terrain/terrain_commands.h"
#include "terrain/terrain_render.h"
#include "terrain/tile_loader.h"

namespace {

// Hills and valleys from sea level to about 4000 m, with scattered voids.
int16_t mountains(int r, int k) {
  if ((r * 7 + k * 13) % 997 == 0) return -32768;
  double h = 1800 + 1200 * std::sin(r * 0.013) * std::cos(k * 0.011) + 700 * std::sin(r * 0.071 + k * 0.05) +
             250 * std::cos(k * 0.29) * std::sin(r * 0.23);
  return int16_t(h < 0 ? 0 : h);
}

void loadBenchTile() {
  if (terrainTile.tileLoaded) return;
  std::string folder = (std::filesystem::temp_directory_path() / "kestra_bench_terrain_XXXXXX").string();
  if (!mkdtemp(folder.data())) return;
  std::string path = folder + "/N45E006.hgt";
  std::vector<char> bytes(tileBytes);
  for (int r = 0; r < tileSize; ++r)
    for (int k = 0; k < tileSize; ++k) {
      uint16_t v = uint16_t(mountains(r, k));
      bytes[(size_t(r) * tileSize + k) * 2] = char(v >> 8);
      bytes[(size_t(r) * tileSize + k) * 2 + 1] = char(v & 0xFF);
    }
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  std::u16string wide(path.begin(), path.end());
  loadTerrainTile(nullptr, wide.c_str());
  std::filesystem::remove_all(folder);
}

// The canvas alone goes, so each pass makes the overview anew from the tile
// kept in memory (the whole reset would drop the tile too).
void dropCanvas() {
  freeMapCanvas();
  mapCanvas = MapCanvas{};
}

void Overview(benchmark::State& state) {
  loadBenchTile();
  for (auto _ : state) {
    state.PauseTiming();
    dropCanvas();
    state.ResumeTiming();
    makeTerrainOverview(nullptr);
  }
}
BENCHMARK(Overview)->Unit(benchmark::kMillisecond);

// A picture large enough for the zoom 8 box, one canvas pixel per grid step,
// with a picture to drape in mode 4.
void reliefCanvas() {
  const int width = 2000, height = 1400;
  std::vector<COLORREF> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = RGB(x * 3, y * 5, (x ^ y) & 0xFF);
  dropCanvas();
  mapCanvas.pictureBitmap = CreateBitmap(width, height, 1, 32, pixels.data());
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.pictureWidth = width;
  mapCanvas.pictureHeight = height;
  mapCanvas.mapLoaded = 1;
  MapCalibration c;
  c.lat1 = 46.0;
  c.lon1 = 6.0;
  c.lat2 = 45.0;
  c.lon2 = 7.0;
  c.px1 = 400;
  c.py1 = 200;
  c.px2 = 1600;
  c.py2 = 1400;
  mapCalibration = c;
  viewState.centerX = 1000;
  viewState.centerY = 800;
}

void Relief(benchmark::State& state) {
  resetProgramState();
  loadBenchTile();
  reliefCanvas();
  terrainView.renderMode = int(state.range(0));
  terrainView.terrainZoom = int(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(drawTerrainView());
}
BENCHMARK(Relief)
    ->ArgNames({"mode", "zoom"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
