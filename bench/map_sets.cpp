// Map sets: a drive at 10 fixes a second across the sheet edges of the demo
// set and of a generated set of 100 sheets (a 10 x 10 grid, every other sheet
// in UTM zone 31 N, the rest in degrees), painted at 60 a second at
// 1920 x 1080 as the real window paints: the paint's median, 99th percentile
// and longest time. Paints never wait for the disk here, as in the real window.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_window.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/map_projection.h"
#include "map/map_set.h"
#include "map/view.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// 100 sheets of 0.05 degrees, 600 x 600 pixels each (about 9 m), in a grid.
std::string generatedSet() {
  const std::string folder = std::string(KESTRA_BINARY_DIR) + "/bench-maps/set-100";
  if (fs::exists(folder + "/s99.tif")) return folder;
  fs::create_directories(folder);
  GDALAllRegister();
  std::vector<uint8_t> pixels(600 * 600 * 3);
  for (int i = 0; i < 100; ++i) {
    const double lon0 = (i % 10) * 0.05, lat1 = 1.0 - (i / 10) * 0.05;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x) {
        uint8_t* p = &pixels[(size_t(y) * 600 + x) * 3];
        p[0] = uint8_t(x + i * 37), p[1] = uint8_t(y + i * 11), p[2] = uint8_t((x ^ y) + i);
      }
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 600, 600, 3, GDT_Byte, nullptr);
    int bands[3] = {1, 2, 3};
    if (GDALDatasetRasterIO(mem, GF_Write, 0, 0, 600, 600, pixels.data(), 600, 600, GDT_Byte, 3, bands, 3,
                            1800, 1) != CE_None)
      return {};
    double gt[6] = {lon0, 0.05 / 600, 0, lat1, 0, -0.05 / 600};
    GDALSetGeoTransform(mem, gt);
    GDALSetProjection(
        mem,
        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],AUTHORITY[\"EPSG\",\"4326\"]]");
    const std::string path = folder + "/s" + std::to_string(i) + ".tif";
    const char* options[] = {"TILED=YES", nullptr};
    if ((i + i / 10) % 2) {
      // Every other sheet in UTM, warped from its degrees.
      const char* args[] = {"-t_srs", "EPSG:32631", "-dstalpha", "-co", "TILED=YES", nullptr};
      GDALWarpAppOptions* warp = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
      GDALDatasetH out = GDALWarp(path.c_str(), nullptr, 1, &mem, warp, nullptr);
      GDALWarpAppOptionsFree(warp);
      if (!out) return {};
      GDALClose(out);
    } else {
      GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("GTiff"), path.c_str(), mem, FALSE,
                                        const_cast<char**>(options), nullptr, nullptr);
      if (!out) return {};
      GDALClose(out);
    }
    GDALClose(mem);
  }
  return folder;
}

bool showSet(const std::string& folder) {
  MapSheetFolder found;
  if (!findMapSheets(utf8ToUtf16(folder).c_str(), found)) return false;
  MapSetPlan plan;
  if (planMapSet(found.sheets, nullptr, plan) != MapSetOutcome::Ready) return false;
  HBITMAP picture = createMapSetBitmap(plan.grid, plan.sheets);
  if (!picture) return false;
  installPicture(picture);
  useGeoreferencedMap(plan.placement);
  mapSet.sheets = int(plan.sheets.size());
  mapCanvas.mapLoaded = 1;
  mapCanvas.pictureWidth = plan.grid.width;
  mapCanvas.pictureHeight = plan.grid.height;
  return true;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The drive: `fixes` positions, one every tenth of a second, painted at 60 a
// second in between.
void drive(benchmark::State& state, const std::string& folder,
           const std::vector<std::pair<float, float>>& fixes) {
  static HWND window = benchScreenWindow();
  if (!window || folder.empty() || !showSet(folder)) {
    state.SkipWithError("no map set");
    return;
  }
  setTiledPaintsWait(false);
  gpsFix.hasFix = 1;
  viewState.screenWidth = 1920;
  viewState.screenHeight = 1080;
  viewState.zoom = 1.0f;
  std::vector<double> paints;
  for (auto _ : state) {
    placeFix(fixes[0].first, fixes[0].second);
    for (int i = 0; i < 100; ++i) {
      paintView(window);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    paints.clear();
    const Clock::time_point start = Clock::now();
    const auto frame = std::chrono::microseconds(16667);
    for (size_t f = 0; f < fixes.size() * 6; ++f) {
      if (f % 6 == 0) placeFix(fixes[f / 6].first, fixes[f / 6].second);
      const Clock::time_point before = Clock::now();
      paintView(window);
      paints.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
      std::this_thread::sleep_until(start + frame * (f + 1));
    }
  }
  state.counters["median_ms"] = percentile(paints, 0.5);
  state.counters["p99_ms"] = percentile(paints, 0.99);
  state.counters["max_ms"] = percentile(paints, 1.0);
  state.counters["paints"] = double(paints.size());
}

// The demo's drive from the start, sped up ten times so that it crosses
// both sheet edges (0.45 north, 0.3 east) within the run.
void BM_DemoSetDrive(benchmark::State& state) {
  std::vector<std::pair<float, float>> fixes;
  const double start[2] = {0.47, 0.18}, end[2] = {0.39, 0.345};
  for (int i = 0; i < 300; ++i) {
    const double t = i / 299.0;
    fixes.push_back({float(start[0] + t * (end[0] - start[0])), float(start[1] + t * (end[1] - start[1]))});
  }
  drive(state, std::string(KESTRA_SOURCE_DIR) + "/demo/sheets", fixes);
}

// Diagonally across the generated set, over a sheet edge every 3 s.
void BM_GeneratedSetDrive(benchmark::State& state) {
  std::vector<std::pair<float, float>> fixes;
  for (int i = 0; i < 300; ++i) {
    const double t = i / 299.0;
    fixes.push_back({float(0.95 - t * 0.25), float(0.02 + t * 0.25)});
  }
  drive(state, generatedSet(), fixes);
}

BENCHMARK(BM_DemoSetDrive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedSetDrive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
