// Shared set-up for the terrain tests: synthetic tiles written to a scratch
// folder, a canvas of a chosen size and calibration, and pixel access.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/terrain_tile.h"
#include "core/terrain_view.h"
#include "core/view_state.h"
#include "terrain/colour_ramps.h"
#include "terrain/terrain_commands.h"
#include "terrain/terrain_render.h"
#include "terrain/tile_loader.h"
#include "tests/support/test_files.h"

using SampleFn = std::function<int16_t(int row, int column)>;

// A tile file of `size` bytes: `side` rows of `side` big-endian samples from `fn`,
// cut or padded with zeros to the size.
inline void writeTileFile(const std::string& path, const SampleFn& fn, size_t size = tileBytes,
                          int side = tileSize) {
  std::vector<char> bytes(size, 0);
  for (int r = 0; r < side; ++r)
    for (int k = 0; k < side; ++k) {
      size_t at = (size_t(r) * side + k) * 2;
      if (at + 1 >= size) continue;
      uint16_t v = uint16_t(fn(r, k));
      bytes[at] = char(v >> 8);
      bytes[at + 1] = char(v & 0xFF);
    }
  EXPECT_TRUE(writeFile(path, std::string(bytes.begin(), bytes.end()))) << path;
}

// One canvas pixel per grid step, north up, with the tile's north-west sample
// at (x0, y0): texture scales 1 and -1.
inline MapCalibration unitCalibration(double lat, double lon, int x0, int y0) {
  MapCalibration c;
  c.lat1 = lat + 1.0;
  c.lon1 = lon;
  c.lat2 = lat;
  c.lon2 = lon + 1.0;
  c.px1 = x0;
  c.py1 = y0;
  c.px2 = x0 + 1200;
  c.py2 = y0 + 1200;
  return c;
}

class TerrainTest : public ::testing::Test {
 protected:
  ScratchFolder scratch{"terrain"};
  const std::string folder = scratch.path();

  void SetUp() override { resetProgramState(); }
  void TearDown() override { resetProgramState(); }

  std::string tilePath(const std::string& name) { return folder + "/" + name; }

  // Writes the tile and reads it into memory as the drawing would.
  void loadTile(const SampleFn& fn, const std::string& name = "N45E006.hgt") {
    std::string path = tilePath(name);
    writeTileFile(path, fn);
    ASSERT_TRUE(loadTerrainTile(nullptr, widen(path).c_str()));
  }

  // A loaded picture of the given size, every pixel from `fill`.
  void useCanvas(int width, int height, const MapCalibration& calibration,
                 const std::function<COLORREF(int x, int y)>& fill) {
    std::vector<COLORREF> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = fill(x, y);
    mapCanvas.pictureBitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    ASSERT_NE(mapCanvas.pictureBitmap, nullptr);
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
    mapCanvas.pictureWidth = width;
    mapCanvas.pictureHeight = height;
    mapCanvas.mapLoaded = 1;
    mapCalibration = calibration;
  }

  static COLORREF pixel(int x, int y) { return GetPixel(mapCanvas.pictureDc, x, y); }
};

inline COLORREF rgb(int r, int g, int b) { return RGB(r, g, b); }
constexpr COLORREF black = 0x000000;
constexpr COLORREF white = 0xFFFFFF;
