// Loading a large picture against reading its bytes, and "Clr" (restoring the
// loaded picture) against the load, in time and in the process's peak memory.
// The decoder must not be the bottleneck: a load should cost at most twice
// the read, and a restore no more than the load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/map_canvas.h"
#include "map/canvas.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A side x side 24-bit BMP in the temporary folder, written once per run row
// by row and removed at exit.
std::string bigBmp(int side) {
  static std::map<int, std::string> paths;
  auto found = paths.find(side);
  if (found != paths.end()) return found->second;
  std::string p =
      "/tmp/kestra-bench-picture-" + std::to_string(getpid()) + "-" + std::to_string(side) + ".bmp";
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return std::string();
  const uint32_t stride = uint32_t(side) * 3;
  const uint32_t offset = 54;
  uint8_t header[54] = {'B', 'M'};
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) header[at + i] = uint8_t(v >> (8 * i));
  };
  put(2, uint32_t(offset + uint64_t(stride) * uint32_t(side)), 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, uint32_t(side), 4);
  put(22, uint32_t(side), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  std::vector<uint8_t> row(stride);
  for (int y = 0; y < side && ok; ++y) {
    for (uint32_t i = 0; i < stride; ++i) row[i] = uint8_t(i * 7 + uint32_t(y) * 3);
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // Written back before the timing starts, so the disk does not compete.
  ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(p.c_str());
    return std::string();
  }
  static const bool cleanup = (std::atexit([] {
                                 for (auto& entry : paths) std::remove(entry.second.c_str());
                               }),
                               true);
  (void)cleanup;
  paths[side] = p;
  return p;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The peer: the whole file through read() into a buffer, as cat does.
bool readFile(const std::string& path) {
  static std::vector<char> buffer(size_t(1) << 20);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
  close(fd);
  return n == 0;
}

// The process's peak resident memory in MB since the last reset.
double peakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Lowers the peak to what the process holds now; false where the kernel
// does not allow it.
bool resetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Load, then read, each timed on its own in every iteration: the ratio
// holds on a busy machine where the absolute figures wander. Medians, as a
// virtual machine now and then makes one load pay for memory its host took
// back.
void BM_LoadAgainstRead(benchmark::State& state) {
  const int side = int(state.range(0));
  const std::string path = bigBmp(side);
  if (path.empty()) {
    state.SkipWithError("no room for the picture in /tmp");
    return;
  }
  const std::u16string widePath = wide(path);
  std::vector<double> loads, reads, ratios;
  double firstLoad = 0, firstRead = 0;
  const bool peakKnown = resetPeak();
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    HBITMAP b = SHLoadDIBitmap(widePath.c_str());
    if (!b) state.SkipWithError("load failed");
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    const double ms = msSince(start);
    start = Clock::now();
    if (!readFile(path)) state.SkipWithError("read failed");
    const double readMs = msSince(start);
    if (firstLoad == 0) {
      firstLoad = ms;
      firstRead = readMs;
    } else {
      loads.push_back(ms);
      reads.push_back(readMs);
      ratios.push_back(readMs > 0 ? ms / readMs : 0);
    }
    state.SetIterationTime(ms / 1000.0);
  }
  // Memory: the canvas and a few rows, whatever the size.
  if (peakKnown) state.counters["peak_MB"] = peakMb();
  state.counters["canvas_MB"] = double(side) * side * 4 / (1024.0 * 1024.0);
  state.counters["first_load_ms"] = firstLoad;
  state.counters["first_load_per_read"] = firstRead > 0 ? firstLoad / firstRead : 0;
  state.counters["load_ms"] = median(loads);
  state.counters["read_ms"] = median(reads);
  state.counters["load_per_read"] = median(ratios);
  state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 3);
}
// The first load of a run maps memory the process never had, which on a
// virtual machine may cost many times what later loads pay: it is shown on
// its own, and the other figures are of the loads after it.
BENCHMARK(BM_LoadAgainstRead)->Arg(8000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadAgainstRead)->Arg(16000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void dropCanvas() { freeCanvasBitmap(mapCanvas.pictureDc, mapCanvas.pictureBitmap); }

// A loaded picture as the program holds it, with marks drawn on it.
bool loadCanvas(const std::u16string& path) {
  dropCanvas();
  mapCanvas.pictureBitmap = SHLoadDIBitmap(path.c_str());
  if (!mapCanvas.pictureBitmap) return false;
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.mapLoaded = 1;
  return true;
}

void mark() {
  for (int i = 0; i < 1000; ++i) SetPixel(mapCanvas.pictureDc, i * 7, i * 5, RGB(0, 255, 0));
}

// "Clr" on a loaded picture against the load itself: time per iteration, and
// the peak memory of each measured once after the timing.
void BM_ClrAgainstLoad(benchmark::State& state) {
  const int side = int(state.range(0));
  const std::string path = bigBmp(side);
  if (path.empty()) {
    state.SkipWithError("no room for the picture in /tmp");
    return;
  }
  const std::u16string widePath = wide(path);
  const size_t length = std::min(widePath.size(), size_t(259));
  widePath.copy(mapCanvas.picturePath, length);
  mapCanvas.picturePath[length] = 0;
  double load = 0, clr = 0;
  for (auto _ : state) {
    dropCanvas();
    Clock::time_point start = Clock::now();
    if (!loadCanvas(widePath)) state.SkipWithError("load failed");
    load += msSince(start);
    mark();
    start = Clock::now();
    restoreCanvas(nullptr);
    const double ms = msSince(start);
    clr += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const double n = double(state.iterations());
  state.counters["load_ms"] = load / n;
  state.counters["clr_ms"] = clr / n;
  state.counters["clr_per_load"] = load > 0 ? clr / load : 0;

  dropCanvas();
  if (resetPeak()) {
    loadCanvas(widePath);
    const double loadPeak = peakMb();
    mark();
    resetPeak();
    restoreCanvas(nullptr);
    const double clrPeak = peakMb();
    state.counters["load_peak_MB"] = loadPeak;
    state.counters["clr_peak_MB"] = clrPeak;
    state.counters["clr_peak_per_load_peak"] = loadPeak > 0 ? clrPeak / loadPeak : 0;
  }
  dropCanvas();
  mapCanvas.mapLoaded = 0;
}
BENCHMARK(BM_ClrAgainstLoad)->Arg(8000)->Iterations(6)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
