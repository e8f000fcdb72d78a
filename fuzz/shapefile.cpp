// One input becomes a shapefile set: two little-endian 16-bit sizes pick the
// main file and the index out of the bytes that follow, the rest is the table.
// The first byte also chooses between an empty map and an existing canvas.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "map/map_calibration.h"
#include "map/map_canvas.h"
#include "platform/platform.h"
#include "platform/transcript.h"
#include "shapes/shape_reader.h"
#include "shapes/shape_settings.h"

namespace {

// Removed at exit, and folders of earlier runs that died before their exit
// are swept at the start, so no run leaves anything in the temporary folder.
// A plain array, still there when the exit handler runs.
char folderPath[4096];

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folderPath, ignored);
}

std::string folder() {
  if (folderPath[0] == 0) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const std::string prefix = "kestra-fuzz-shapes-";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string pid = name.substr(prefix.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (!std::filesystem::exists("/proc/" + pid)) std::filesystem::remove_all(entry.path(), ignored);
    }
    const std::string d = (temp / (prefix + std::to_string(getpid()))).string();
    if (d.size() >= sizeof folderPath) return "/tmp";
    std::filesystem::create_directories(d);
    std::strcpy(folderPath, d.c_str());
    std::atexit(removeFolder);
  }
  return folderPath;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void resetMap() {
  for (auto [bitmap, dc] : {std::pair{&mapCanvas.pictureBitmap, &mapCanvas.pictureDc},
                            std::pair{&mapCanvas.backupBitmap, &mapCanvas.backupDc}}) {
    if (*dc) DeleteDC(*dc);
    if (*bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(*bitmap));
  }
  mapCanvas = MapCanvas{};
  mapCalibration = MapCalibration{};
  shapeSettings = ShapeSettings{};
  canvasAspect = 1.0;
}

// A tall or flat box would make canvases far larger than the fuzzer's memory
// limit allows; those inputs go onto an existing canvas instead.
bool modestBox(const uint8_t* shx, size_t size) {
  if (size < 68) return true;
  double box[4];
  std::memcpy(box, shx + 36, sizeof box);
  double aspect = (box[3] - box[1]) / (box[2] - box[0]);
  return aspect > 0.01 && aspect < 8.0;
}

}  // namespace

// The font library keeps its configuration for the whole run on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t mode = data[0];
  size_t shpSize = data[1] | (size_t(data[2]) << 8);
  size_t shxSize = data[3] | (size_t(data[4]) << 8);
  data += 5;
  size -= 5;
  shpSize = std::min(shpSize, size);
  shxSize = std::min(shxSize, size - shpSize);
  const uint8_t* shp = data;
  const uint8_t* shx = data + shpSize;
  const uint8_t* dbf = shx + shxSize;
  const size_t dbfSize = size - shpSize - shxSize;

  const std::string base = folder() + "/set";
  writeFile(base + ".shp", shp, shpSize);
  writeFile(base + ".shx", shx, shxSize);
  writeFile(base + ".dbf", dbf, dbfSize);
  if (mode & 2) {
    writeFile(base + ".cpg", reinterpret_cast<const uint8_t*>("UTF-8"), 5);
  } else {
    std::filesystem::remove(base + ".cpg");
  }

  resetMap();
  // A small canvas keeps each run quick; the drawing is the same at any size.
  shapeSettings.canvasScale = 0.125f;
  shapeSettings.autoColour = (mode & 4) ? 0 : 1;
  if ((mode & 1) || !modestBox(shx, shxSize)) {
    mapCanvas.pictureBitmap = CreateBitmap(128, 128, 1, 24, nullptr);
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
    mapCanvas.mapLoaded = 1;
    mapCalibration = {0, 0, 1, 1, 0, 128, 128, 0};
  }
  std::u16string path = utf8ToUtf16(base + ".shp");
  loadShapeLayer(nullptr, path.c_str());
  return 0;
}
