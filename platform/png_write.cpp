// Bitmaps saved as PNG files (screenshots), replacing the file only when complete.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/raster_internal.h"
#include "platform/tiled_bitmap.h"

namespace {

// A map read by windows is written a strip of rows at a time, never held
// whole; one larger than kLargestSide on a side is written at the first
// level (1/2, 1/4, ...) that fits, and says so.
constexpr int64_t kLargestSide = 8192;

// Rows of level `level` through libpng, a strip of tiles at a time.
bool writeLevelRows(TiledPixels& tiles, int level, int width, int height, FILE* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<COLORREF> strip(size_t(width) * kTileSide);
  std::vector<png_byte> rgb(size_t(width) * 3);
  volatile bool written = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y += kTileSide) {
      const int rows = std::min(kTileSide, height - y);
      tiles.readArea(level, 0, y, width, rows, strip.data(), size_t(width), true, false);
      for (int r = 0; r < rows; ++r) {
        const COLORREF* in = strip.data() + size_t(r) * size_t(width);
        for (int x = 0; x < width; ++x) {
          rgb[size_t(x) * 3] = GetRValue(in[x]);
          rgb[size_t(x) * 3 + 1] = GetGValue(in[x]);
          rgb[size_t(x) * 3 + 2] = GetBValue(in[x]);
        }
        png_write_row(png, rgb.data());
      }
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return written;
}

bool writeTiledPng(TiledPixels& tiles, const std::string& path) {
  int level = 0;
  while (level < tiles.deepestLevel() &&
         (tiles.levelWidth(level) > kLargestSide || tiles.levelHeight(level) > kLargestSide))
    ++level;
  const int width = int(tiles.levelWidth(level)), height = int(tiles.levelHeight(level));
  if (level > 0)
    std::fprintf(stderr, "kestra: %s: the map is %d x %d pixels; written at 1/%d of its size (%d x %d)\n",
                 path.c_str(), tiles.width(), tiles.height(), 1 << level, width, height);
  const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  bool written = writeLevelRows(tiles, level, width, height, file);
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace

bool writeBitmapPng(HBITMAP bitmap, const std::string& path) {
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || path.empty()) return false;
  // Only over a regular file (or none): a FIFO, a socket or a device node of
  // that name stays as it was, as every file the program saves refuses them.
  struct stat target;
  if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return false;
  if (TiledPixels* tiles = tiledPixels(bitmap)) return writeTiledPng(*tiles, path);
  std::vector<png_byte> rgb;
  try {
    rgb.resize(size_t(bitmap->width) * size_t(bitmap->height) * 3);
  } catch (const std::exception&) {
    return false;
  }
  png_byte* out = rgb.data();
  for (COLORREF c : bitmap->pixels) {
    *out++ = GetRValue(c);
    *out++ = GetGValue(c);
    *out++ = GetBValue(c);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(bitmap->width);
  image.height = png_uint_32(bitmap->height);
  image.format = PNG_FORMAT_RGB;
  // The picture goes to a temporary file beside it first and takes the name
  // only when whole; a screenshot is not worth a flush to the disk.
  const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  const bool written = png_image_write_to_file(&image, temp.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}
