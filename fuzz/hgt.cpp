// Tile files of any size and content under any name, then a relief drawing
// with settings taken from the input.
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/map_calibration.h"
#include "map/map_canvas.h"
#include "map/view_state.h"
#include "terrain/terrain_render.h"
#include "terrain/terrain_tile.h"
#include "terrain/terrain_view.h"
#include "terrain/tile_loader.h"

namespace {

char scratchPath[4096];

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchPath, ignored);
}

std::string scratch() {
  if (scratchPath[0] == 0) {
    // Memory-backed when there is such a folder: each input writes a whole tile.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kestra_fuzz_hgt_XXXXXX").string();
    if (!mkdtemp(pattern.data()) || pattern.size() >= sizeof scratchPath) return "/tmp";
    std::strcpy(scratchPath, pattern.c_str());
    std::atexit(removeScratch);
  }
  return scratchPath;
}

void makeCanvas() {
  if (mapCanvas.pictureDc) return;
  mapCanvas.pictureBitmap = CreateBitmap(320, 240, 1, 32, nullptr);
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.pictureWidth = 320;
  mapCanvas.pictureHeight = 240;
  mapCanvas.mapLoaded = 1;
}

}  // namespace

// The text renderer sets up its font library once and keeps it for the run:
// not a leak of the drawing, so it is made here, out of the leak check's sight.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeCanvas();
  RECT rect = {0, 0, 20, 20};
  __lsan_disable();
  DrawTextW(mapCanvas.pictureDc, u"N", 1, &rect, DT_CENTER);
  __lsan_enable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: 16 setting bytes, 11 name characters, then the file's bytes.
  if (size < 27) return 0;
  const uint8_t* settings = data;
  std::u16string name;
  for (int i = 0; i < 11; ++i) name.push_back(char16_t(data[16 + i] | (settings[15] & 1 ? 0x100 : 0)));
  const uint8_t* body = data + 27;
  size_t bodySize = size - 27;

  // Mostly the size the loader takes, filled from the input, sometimes the raw size.
  std::vector<char> file;
  if (settings[0] & 1) {
    file.assign(tileBytes, 0);
    for (size_t i = 0; i < file.size() && bodySize > 0; ++i) file[i] = char(body[i % bodySize]);
  } else {
    file.assign(body, body + bodySize);
  }
  std::string path8 = scratch() + "/tile.hgt";
  std::ofstream(path8, std::ios::binary).write(file.data(), std::streamsize(file.size()));
  std::u16string path(path8.begin(), path8.end());
  // The name pattern sits in the last 11 characters; swap them in for the origin.
  std::u16string named = path.substr(0, path.size() - 8) + name;

  float lat = 0, lon = 0;
  tileOriginFromPath(name.c_str(), lat, lon);
  tileOriginFromPath(named.c_str(), lat, lon);

  if (!loadTerrainTile(nullptr, path.c_str())) return 0;
  tileOriginFromPath(named.c_str(), terrainTile.originLat, terrainTile.originLon);
  makeCanvas();

  static const float eyes[] = {0, 30, 45, 60, 75};
  static const int zooms[] = {1, 2, 4, 8};
  terrainView.eyeAngle = eyes[settings[1] % 5];
  terrainView.terrainZoom = zooms[settings[2] % 4];
  terrainView.heightScale = 1 << (settings[3] % 3);
  terrainView.renderMode = settings[4] % 7;
  terrainView.viewDirection = settings[5] % 6;
  int32_t cx, cy;
  std::memcpy(&cx, settings + 6, 4);
  std::memcpy(&cy, settings + 10, 4);
  viewState.centerX = cx % 4000;
  viewState.centerY = cy % 4000;
  mapCalibration = MapCalibration{};
  mapCalibration.lat1 = lat;
  mapCalibration.lon1 = lon;
  mapCalibration.lat2 = lat + 1200.0 / 1201.0;
  mapCalibration.lon2 = lon + 1200.0 / 1201.0;
  mapCalibration.px1 = 0;
  mapCalibration.py1 = 599;
  mapCalibration.px2 = 599 * (settings[14] % 3);  // 0 sometimes: no scale
  mapCalibration.py2 = 0;
  drawTerrainView();
  return 0;
}
