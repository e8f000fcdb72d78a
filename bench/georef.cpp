// Georeferenced maps: an 8000 x 8000 GeoTIFF loaded into the canvas against
// gdal_translate of the same file to a raw raster, and a fix placed through
// PROJ.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "map/calibration.h"
#include "map/map_projection.h"
#include "platform/platform.h"

namespace {

// 8000 x 8000 pixels of three bytes each gives 192,000,000 bytes of raw image data.
constexpr int kSide = 8000;
// A GDAL geotransform: origin at easting 600000 and northing 5820000, 2 m square pixels, no
// rotation. The negative row step makes it north-up, so the sheet spans 16 km each way.
const double kUtmSheet[6] = {600000, 2, 0, 5820000, 0, -2};

// Written once per run into the temporary folder, a strip at a time.
std::string writeGeoTiff(const char* compress) {
  GDALAllRegister();
  // The process id and the compression name keep the two variants, and parallel runs, apart.
  std::string path = "/tmp/kestra-bench-georef-" + std::to_string(getpid()) + "-" + compress + ".tif";
  std::string option = std::string("COMPRESS=") + compress;
  // BIGTIFF=IF_SAFER lets the driver switch to BigTIFF when the file might outgrow classic TIFF.
  const char* options[] = {option.c_str(), "BIGTIFF=IF_SAFER", nullptr};
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kSide, kSide, 3, GDT_Byte,
                               const_cast<char**>(options));
  // On failure the path is empty, so later loads fail and the benchmarks skip.
  if (!ds) return {};
  GDALSetGeoTransform(ds, const_cast<double*>(kUtmSheet));
  GDALSetProjection(ds, "EPSG:32631");
  // One strip of 64 rows, with three interleaved bytes per pixel: 8000 * 64 * 3 = 1,536,000 bytes.
  std::vector<uint8_t> rows(size_t(kSide) * 64 * 3);
  for (int y = 0; y < kSide; y += 64) {
    // Each byte depends on its pixel column, its strip's first row and its band, and the uint8_t
    // cast wraps the value at 256.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t((i / 3) * 7 + size_t(y) * 3 + (i % 3) * 50);
    int bandMap[3] = {1, 2, 3};
    // Pixel spacing 3, line spacing kSide * 3 and band spacing 1 describe interleaved RGB. The
    // first failed write ends the loop and leaves a partial file.
    if (GDALDatasetRasterIO(ds, GF_Write, 0, y, kSide, 64, rows.data(), kSide, 64, GDT_Byte, 3, bandMap, 3,
                            kSide * 3, 1) != CE_None)
      break;
  }
  GDALClose(ds);
  return path;
}

// The static locals write both files on the first call, even if only one is asked for. The lambda
// registers the deletion of both exactly once, at exit.
const std::string& geoTiff(bool deflate) {
  static const std::string plain = writeGeoTiff("NONE");
  static const std::string packed = writeGeoTiff("DEFLATE");
  static const bool cleanup = [] {
    std::atexit([] {
      std::remove(geoTiff(false).c_str());
      std::remove(geoTiff(true).c_str());
    });
    return true;
  }();
  (void)cleanup;
  return deflate ? packed : plain;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void BM_LoadGeoTiff8000(benchmark::State& state) {
  // Argument 0 loads the uncompressed file and argument 1 loads the deflated one.
  std::u16string path = wide(geoTiff(state.range(0) != 0));
  for (auto _ : state) {
    HBITMAP b = SHLoadDIBitmap(path.c_str());
    if (!b) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(b);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  }
  state.SetLabel(state.range(0) ? "deflate" : "uncompressed");
  // Counted as raw RGB bytes per load, whatever the file's compression.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_LoadGeoTiff8000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The canvas bitmap alone (allocated and cleared by the raster), the part of
// a load that is not reading the file.
void BM_CanvasBitmap8000(benchmark::State& state) {
  for (auto _ : state) {
    // At 32 bits per pixel this is 256,000,000 bytes.
    HBITMAP b = CreateBitmap(kSide, kSide, 1, 32, nullptr);
    if (!b) state.SkipWithError("no bitmap");
    benchmark::DoNotOptimize(b);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  }
}
BENCHMARK(BM_CanvasBitmap8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What `gdal_translate -of ENVI sheet.tif sheet.raw` does, through the same library.
void BM_GdalTranslateToRaw8000(benchmark::State& state) {
  const std::string& source = geoTiff(state.range(0) != 0);
  const std::string target = "/tmp/kestra-bench-georef-" + std::to_string(getpid()) + ".raw";
  // ENVI output with -q to keep progress messages off the console.
  const char* args[] = {"-of", "ENVI", "-q", nullptr};
  GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(args), nullptr);
  GDALDatasetH in = nullptr;
  for (auto _ : state) {
    in = GDALOpen(source.c_str(), GA_ReadOnly);
    GDALDatasetH out = GDALTranslate(target.c_str(), in, options, nullptr);
    if (!out) state.SkipWithError("translate failed");
    GDALClose(out);
    GDALClose(in);
    state.PauseTiming();
    // The output is deleted outside the timed part, so each iteration writes a fresh file.
    GDALDeleteDataset(GDALGetDriverByName("ENVI"), target.c_str());
    state.ResumeTiming();
  }
  GDALTranslateOptionsFree(options);
  state.SetLabel(state.range(0) ? "deflate" : "uncompressed");
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_GdalTranslateToRaw8000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::shared_ptr<const GeoreferencedMap> utmSheet() {
  auto map = std::make_shared<GeoreferencedMap>();
  // Pixels are 10 m here. The function returns null when makeGeoreferencedMap refuses the sheet.
  const double gt[6] = {600000, 10, 0, 5820000, 0, -10};
  if (makeGeoreferencedMap("EPSG:32631", gt, *map) != GeoreferenceRefusal::None) return nullptr;
  return map;
}

// The per-fix step on a UTM sheet: PROJ, the inverse transform, the view
// centre and the autolog.
void BM_PlaceFixThroughProj(benchmark::State& state) {
  auto map = utmSheet();
  if (!map) {
    state.SkipWithError("no UTM sheet");
    return;
  }
  // Program state is reset before and after the run, so the map and the canvas size set here do
  // not carry into other benchmarks.
  resetProgramState();
  useGeoreferencedMap(map);
  mapCanvas.pictureWidth = 4000;
  mapCanvas.pictureHeight = 4000;
  // The fix walks through small offsets, up to 999 * 1e-5 degrees in latitude and 699 * 1e-5 in
  // longitude. This keeps each iteration's point different.
  float lat = 52.50f, lon = 4.47f;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(placeFix(lat + float(i % 1000) * 1e-5f, lon + float(i % 700) * 1e-5f));
    ++i;
  }
  resetProgramState();
}
BENCHMARK(BM_PlaceFixThroughProj);

void BM_ProjectThroughProj(benchmark::State& state) {
  auto map = utmSheet();
  if (!map) {
    state.SkipWithError("no UTM sheet");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    // The same walk in double precision, timing the projection alone without the view or the
    // autolog.
    benchmark::DoNotOptimize(projectGeoreferenced(*map, 52.5 + (i % 1000) * 1e-5, 4.47 + (i % 700) * 1e-5));
    ++i;
  }
}
BENCHMARK(BM_ProjectThroughProj);

}  // namespace
