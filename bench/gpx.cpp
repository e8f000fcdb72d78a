// GPX tracks read as a stream into the autolog: a phone's 1 Hz track of
// eleven hours (40,000 points, 4 MB) and one ten times longer. The time grows
// with the file; the memory held does not (peak resident size reported).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/program_state.h"
#include "logs/autolog_format.h"
#include "logs/log_commands.h"

namespace {

std::string trackFile(int points) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("kestra-bench-" + std::to_string(points) + ".gpx")).string();
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version='1.0' encoding='UTF-8'?>\n<gpx version='1.1' creator='phone' "
         "xmlns='http://www.topografix.com/GPX/1/1'><trk><trkseg>\n";
  char point[200];
  for (int i = 0; i < points; ++i) {
    std::snprintf(point, sizeof point,
                  "<trkpt lat=\"%.9f\" lon=\"%.9f\"><ele>%.2f</ele><time>2024-05-01T%02d:%02d:%02dZ</time>"
                  "<sat>9</sat></trkpt>\n",
                  48.0 + i * 1e-6, 11.0 + i * 2e-6, 500.0 + i % 100, i / 3600 % 24, i / 60 % 60, i % 60);
    out << point;
  }
  out << "</trkseg></trk></gpx>\n";
  return path;
}

void BM_AutologGpxLoad(benchmark::State& state) {
  const std::string path = trackFile(int(state.range(0)));
  const std::u16string wide(path.begin(), path.end());
  static AutologFileData data;
  for (auto _ : state) {
    AutologGpxTrack track(data);
    bool read = readGpxFile(wide.c_str(), track) == GpxFileResult::Read && track.complete();
    if (!read) state.SkipWithError("the track was refused");
    benchmark::DoNotOptimize(data.count);
  }
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRssMB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_AutologGpxLoad)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
