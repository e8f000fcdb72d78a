// Tile file images of any size and content under any name, then a relief drawing
// with settings taken from the input.
#include <sanitizer/lsan_interface.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/terrain_tile.h"
#include "core/terrain_view.h"
#include "core/view_state.h"
#include "terrain/terrain_render.h"
#include "terrain/tile_loader.h"

namespace {

void makeCanvas() {
  if (mapCanvas.pictureDc) return;
  mapCanvas.pictureBitmap = CreateBitmap(320, 240, 1, 32, nullptr);
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.pictureWidth = 320;
  mapCanvas.pictureHeight = 240;
  mapCanvas.mapLoaded = 1;
}

// The texture the draped mode copies the map into, made once as the load would.
void makeTexture() {
  if (terrainTexture.dc) return;
  terrainTexture.bitmap = CreateBitmap(240, 240, 1, 24, nullptr);
  terrainTexture.dc = CreateCompatibleDC(nullptr);
  SelectObject(terrainTexture.dc, reinterpret_cast<HGDIOBJ>(terrainTexture.bitmap));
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
  // The name pattern sits in the last 11 characters of the path.
  std::u16string named = u"/tiles/" + name;

  float lat = 0, lon = 0;
  tileOriginFromPath(name.c_str(), lat, lon);
  tileOriginFromPath(named.c_str(), lat, lon);

  resetProgramState();
  if (!readTerrainTile(reinterpret_cast<const BYTE*>(file.data()), DWORD(file.size()), named.c_str(),
                       terrainTile))
    return 0;
  makeCanvas();
  makeTexture();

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
  mapCalibration = overviewCalibration(lat, lon);
  mapCalibration.px2 *= settings[14] % 3;  // 0 sometimes: no scale
  drawTerrainView();
  return 0;
}
