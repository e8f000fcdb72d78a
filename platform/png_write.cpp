// Bitmaps saved as PNG files (screenshots), replacing the file only when complete.
#include <png.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/raster_internal.h"
#include "platform/utf8.h"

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
  // Encoded in memory, then saved as every file the program writes: only
  // over a regular file, which is replaced once the whole picture is written
  // (a FIFO, a socket or a device node given as the name stays as it was).
  png_alloc_size_t size = 0;
  bool encoded = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
  std::vector<png_byte> bytes;
  if (encoded) {
    try {
      bytes.resize(size);
    } catch (const std::exception&) {
      encoded = false;
    }
  }
  encoded = encoded && png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!encoded || size > INVALID_FILE_SIZE - 1) return false;
  const std::u16string name = utf8ToUtf16(path);
  HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), DWORD(size), &written, nullptr) && written == size;
  return CloseHandle(file) && ok;
}
