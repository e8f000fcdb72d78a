// Bitmaps saved as PNG files (screenshots), replacing the file only when complete.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/raster_internal.h"

bool writeBitmapPng(HBITMAP bitmap, const std::string& path) {
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || path.empty()) return false;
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
  // Only over a regular file (or none): a FIFO, a socket or a device node of
  // that name stays as it was, as every file the program saves refuses them.
  // The picture goes to a temporary file beside it first and takes the name
  // only when whole; a screenshot is not worth a flush to the disk.
  struct stat target;
  if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    png_image_free(&image);
    return false;
  }
  const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  const bool written = png_image_write_to_file(&image, temp.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}
