// Shape layer loads onto an empty map: a million-vertex line layer and a
// layer of labelled points, each read from files and drawn on a new canvas.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shape_settings.h"
#include "platform/platform.h"
#include "platform/script/transcript.h"
#include "shapes/shape_commands.h"
#include "shapes/shape_reader.h"

namespace {

// Scratch folder under the system's temp directory; both layers write into it and replace their
// files on each run.
std::string benchDir() { return (std::filesystem::temp_directory_path() / "kestra-bench-shapes").string(); }

// Writes v big-endian into the four bytes from `at`, which must already exist since nothing is
// resized: 824 becomes 00 00 03 38.
void putBig(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(uint32_t(v) >> (24 - 8 * i));
}
// Appends the raw bytes of v in the host's byte order.
template <typename T>
void append(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

struct Layer {
  std::vector<std::string> records;
  std::vector<std::string> names;  // empty: no name column
  // Starts inverted (minimum x and y high, maximum x and y low) so the first cover sets each
  // bound; a layer with no points keeps these values.
  double box[4] = {1e9, 1e9, -1e9, -1e9};
  void cover(double x, double y) {
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
};

// Writes base.shp, base.shx and base.dbf from one layer and returns the .shp path.
std::string writeLayer(const Layer& layer, const std::string& base) {
  std::string header(100, '\0');
  putBig(header, 0, 9994);
  std::memcpy(&header[36], layer.box, sizeof layer.box);
  std::string shp = header, shx = header;
  for (size_t i = 0; i < layer.records.size(); ++i) {
    std::string entry(8, '\0');
    // Offset and length are counted in 16-bit words, and the length leaves out this 8-byte entry:
    // the first line record, at byte 100 with 1648 bytes, gives (50, 824).
    putBig(entry, 0, int32_t(shp.size() / 2));
    putBig(entry, 4, int32_t(layer.records[i].size() / 2));
    shx += entry;
    shp += entry + layer.records[i];
    // In the .shp the entry's first word becomes the 1-based record number, while the .shx keeps
    // the offset.
    putBig(shp, shp.size() - layer.records[i].size() - 8, int32_t(i + 1));
  }
  // Total length in words, set once all records are in: the line layer's .shx of 100 + 8 × 10000
  // bytes gives 40050.
  putBig(shp, 24, int32_t(shp.size() / 2));
  putBig(shx, 24, int32_t(shx.size() / 2));

  // Twelve characters hold the longest name, "Point 99999"; the resize below would cut longer
  // values.
  const int width = 12;
  const bool named = !layer.names.empty();
  std::string dbf(32, '\0');
  dbf[0] = 3;
  uint32_t count = uint32_t(layer.records.size());
  std::memcpy(&dbf[4], &count, 4);
  // 65 = 32-byte header + one 32-byte field descriptor + the '\r' end mark; each record is a
  // one-byte flag plus the 12-character value.
  uint16_t headerLength = 32 + 32 + 1, recordLength = 1 + width;
  std::memcpy(&dbf[8], &headerLength, 2);
  std::memcpy(&dbf[10], &recordLength, 2);
  std::string field(32, '\0');
  std::memcpy(&field[0], named ? "name" : "id", named ? 4 : 2);
  field[11] = 'C';
  field[16] = char(width);
  dbf += field + '\r';
  for (size_t i = 0; i < layer.records.size(); ++i) {
    // A layer without names gets its 0-based record index as the id.
    std::string value = named ? layer.names[i] : std::to_string(i);
    value.resize(width, ' ');
    dbf += ' ' + value;
  }
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  for (auto [ext, bytes] : {std::pair{".shp", &shp}, {".shx", &shx}, {".dbf", &dbf}}) {
    std::ofstream(base + ext, std::ios::binary).write(bytes->data(), std::streamsize(bytes->size()));
  }
  return base + ".shp";
}

// 10,000 random-walk lines of 100 points over one degree square.
std::string lineLayer() {
  // Fixed seeds make every run write the same layer.
  Layer layer;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> start(0.0, 1.0), step(-0.003, 0.003);
  for (int line = 0; line < 10000; ++line) {
    std::string r;
    // Each record is type 3, a zeroed box, one part, 100 points, and the part starting at point 0,
    // followed by the x, y doubles.
    append(r, int32_t(3));
    r.append(32, '\0');
    append(r, int32_t(1));
    append(r, int32_t(100));
    append(r, int32_t(0));
    double x = start(random), y = start(random);
    for (int p = 0; p < 100; ++p) {
      // Clamping keeps every point, and so the layer's box, within [0, 1].
      x = std::clamp(x + step(random), 0.0, 1.0);
      y = std::clamp(y + step(random), 0.0, 1.0);
      append(r, x);
      append(r, y);
      layer.cover(x, y);
    }
    layer.records.push_back(r);
  }
  return writeLayer(layer, benchDir() + "/lines");
}

// 100,000 random points in the unit square, each named "Point i".
std::string pointLayer() {
  Layer layer;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> where(0.0, 1.0);
  for (int i = 0; i < 100000; ++i) {
    std::string r;
    append(r, int32_t(1));
    double x = where(random), y = where(random);
    append(r, x);
    append(r, y);
    layer.cover(x, y);
    layer.records.push_back(r);
    layer.names.push_back("Point " + std::to_string(i));
  }
  return writeLayer(layer, benchDir() + "/points");
}

// Only the load is timed, because the reset sits between the pause and the resume; the last reset
// leaves an empty map for the next benchmark.
void loadOntoEmptyMap(benchmark::State& state, const std::string& path) {
  std::u16string name = utf8ToUtf16(path);
  for (auto _ : state) {
    state.PauseTiming();
    resetProgramState();
    state.ResumeTiming();
    if (!loadShapeLayer(nullptr, name.c_str())) state.SkipWithError("load failed");
  }
  resetProgramState();
}

void BM_LineLayer(benchmark::State& state) {
  // The static builds the files once per process, before the timed loop.
  static const std::string path = lineLayer();
  loadOntoEmptyMap(state, path);
  // 10,000 lines × 100 points.
  state.counters["vertices"] = 1000000;
}
BENCHMARK(BM_LineLayer)->Unit(benchmark::kMillisecond);

void BM_LabelledPoints(benchmark::State& state) {
  static const std::string path = pointLayer();
  loadOntoEmptyMap(state, path);
}
BENCHMARK(BM_LabelledPoints)->Unit(benchmark::kMillisecond);

}  // namespace
