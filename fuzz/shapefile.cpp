// One input becomes a shapefile set, read from memory: two little-endian 16-bit sizes pick the
// main file and the index out of the bytes that follow, the rest is the table.
// The first byte also chooses between an empty map and an existing canvas.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shape_settings.h"
#include "platform/platform.h"
#include "platform/script/transcript.h"
#include "shapes/shape_commands.h"
#include "shapes/shape_reader.h"

namespace {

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

  ShapefileImages images{shp, DWORD(shpSize), shx, DWORD(shxSize), dbf, DWORD(dbfSize)};
  static const BYTE utf8[] = {'U', 'T', 'F', '-', '8'};
  if (mode & 2) {
    images.cpg = utf8;
    images.cpgSize = sizeof utf8;
  }

  resetProgramState();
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
  // The program's own path from the files' bytes on: every test it makes
  // (the index, the box of a layer without a .prj) before anything is drawn.
  loadShapeImages(nullptr, images, nullptr, 0);
  return 0;
}
