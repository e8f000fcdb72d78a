// Loading a large 24-bit BMP against reading its bytes: the decoder must not
// be the bottleneck.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int kSide = 8000;

// Written once per run into the temporary folder, row by row.
const std::string& bigBmp() {
  static const std::string path = [] {
    std::string p = "/tmp/kestra-bench-picture-" + std::to_string(getpid()) + ".bmp";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return std::string();
    const uint32_t stride = kSide * 3;
    const uint32_t offset = 54;
    uint8_t header[54] = {'B', 'M'};
    auto put = [&](int at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) header[at + i] = uint8_t(v >> (8 * i));
    };
    put(2, offset + stride * kSide, 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, kSide, 4);
    put(22, kSide, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    std::fwrite(header, 1, sizeof header, f);
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < kSide; ++y) {
      for (uint32_t i = 0; i < stride; ++i) row[i] = uint8_t(i * 7 + y * 3);
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    std::atexit([] { std::remove(bigBmp().c_str()); });
    return p;
  }();
  return path;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void BM_LoadBmp8000(benchmark::State& state) {
  std::u16string path = wide(bigBmp());
  for (auto _ : state) {
    HBITMAP b = SHLoadDIBitmap(path.c_str());
    if (!b) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(b);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_LoadBmp8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's whole-file read: a zero-filled block of the file's size.
void BM_ReadFileBytes8000(benchmark::State& state) {
  std::u16string path = wide(bigBmp());
  for (auto _ : state) {
    FileImage image;
    if (!readWholeFile(path.c_str(), image)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_ReadFileBytes8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
