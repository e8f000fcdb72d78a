// Screenshots the program wrote, read back for the demo's tests.
#pragma once

#include <png.h>

#include <filesystem>
#include <vector>

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // Packs red, green and blue into 0xRRGGBB and drops alpha; pixel (2, 1) of a 640-wide picture
  // starts at byte (640 + 2) * 4 = 2568.
  unsigned pixel(int x, int y) const {
    const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  }
};

inline bool readPng(const std::filesystem::path& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read, so that the size taken below and the finished read both use four
  // bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}
