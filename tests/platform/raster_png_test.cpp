// Screenshots: a bitmap written as PNG reads back with the same colours.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/raster_internal.h"
#include "tests/support/test_files.h"

namespace {

TEST(RasterPng, WrittenPixelsReadBack) {
  // RGB(1, 2, 3) has three distinct small channels, so reading the bytes back in the wrong channel
  // order would change it.
  const COLORREF pixels[6] = {RGB(255, 0, 0), RGB(0, 255, 0),     RGB(0, 0, 255),
                              RGB(1, 2, 3),   RGB(255, 255, 255), RGB(0, 0, 0)};
  HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, pixels);
  ScratchFolder folder{"png"};
  const std::string path = folder.path("shot.png");
  ASSERT_TRUE(writeBitmapPng(bitmap, path));

  // libpng's simplified read API needs version set before the header is read. The format is set
  // afterwards so finish_read converts to three bytes a pixel, making PNG_IMAGE_SIZE 3 * 2 * 3 =
  // 18 bytes.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  // Rows are read top first, so pixel i sits at bytes 3i to 3i + 2, in the same order as the array
  // given to CreateBitmap.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]), pixels[i]) << i;
  DeleteObject(bitmap);
}

TEST(RasterPng, FailuresAreReported) {
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  // An unwritable folder, an empty path and a null bitmap must each return false, and the null
  // bitmap must leave no file behind.
  EXPECT_FALSE(writeBitmapPng(bitmap, "/nonexistent/folder/shot.png"));
  EXPECT_FALSE(writeBitmapPng(bitmap, ""));
  EXPECT_FALSE(writeBitmapPng(nullptr, "/tmp/never.png"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/never.png"));
  DeleteObject(bitmap);
}

}  // namespace
