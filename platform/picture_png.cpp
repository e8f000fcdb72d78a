// PNG pictures through libpng, each row decoded straight into the bitmap.
#include <png.h>

#include <csetjmp>

#include "platform/picture_internal.h"

namespace {

// Kept outside the function that calls setjmp, so nothing here is lost when
// libpng jumps back on an error.
struct PngJob {
  PictureReader* in = nullptr;
  PictureTarget* target = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

void readCallback(png_structp png, png_bytep out, png_size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (!job->in->read(out, n)) png_error(png, "truncated");
}

void errorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warningCallback(png_structp, png_const_charp) {}

// Alpha is laid over white, as the picture would show on paper.
void flattenAlpha(COLORREF* pixels, size_t count) {
  for (COLORREF* p = pixels; p != pixels + count; ++p) {
    uint32_t a = *p >> 24;
    if (a == 255) {
      *p &= 0x00FFFFFF;
      continue;
    }
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t c = (*p >> shift) & 0xFF;
      out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
    }
    *p = out;
  }
}

bool runPng(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, job, readCallback);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!pictureFitsMemory(width, height)) return false;

  int colourType = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);  // rounds, where stripping would truncate
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != png_size_t(width) * 4) return false;

  // R, G, B and a fourth byte: on a little-endian machine that is a COLORREF.
  // Rows of one pass are flattened as they come; an interlaced picture with
  // alpha only once all its passes are in, so a cut one is not clean.
  BitmapObject* bitmap = job->target->bitmapFor(int(width), int(height), !(alpha && passes > 1));
  if (!bitmap) return false;
  job->target->warmAhead();
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(bitmap->row(int(y))), nullptr);
      if (alpha && passes == 1) flattenAlpha(bitmap->row(int(y)), width);
    }
  }
  png_read_end(png, nullptr);  // a file cut anywhere is refused
  if (alpha && passes > 1) flattenAlpha(bitmap->pixels.data(), bitmap->pixels.size());
  return true;
}

}  // namespace

bool decodePng(PictureReader& in, PictureTarget& out) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "rows are decoded as little-endian COLORREFs");
  PngJob job;
  job.in = &in;
  job.target = &out;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorCallback, warningCallback);
  if (!job.png) return false;
  job.info = png_create_info_struct(job.png);
  bool ok = job.info && runPng(&job);
  png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  return ok;
}
