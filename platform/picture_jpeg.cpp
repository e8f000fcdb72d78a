// JPEG pictures through libjpeg(-turbo), each scan line decoded straight into
// the bitmap.
#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include <csetjmp>
#include <new>

#include "platform/picture_internal.h"

namespace {

// Holds everything the libjpeg callbacks need, reached through client_data. The jump buffer sits
// here so that errorExit and fillInput can longjmp back into runJpeg. decodeJpeg allocates it on
// the heap, which keeps the 16 KB input buffer off the stack.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jmp_buf escape;
  PictureReader* in = nullptr;
  PictureTarget* target = nullptr;
  JOCTET buffer[16384];
};

JpegJob* jobOf(j_decompress_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

// This replaces libjpeg's default error exit, which would end the process. Every fatal decoder
// error lands in runJpeg's setjmp, and runJpeg then returns false.
void errorExit(j_common_ptr cinfo) { longjmp(static_cast<JpegJob*>(cinfo->client_data)->escape, 1); }
void quiet(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

// A file that ends before the picture does is refused, not padded.
boolean fillInput(j_decompress_ptr cinfo) {
  JpegJob* job = jobOf(cinfo);
  size_t n = job->in->readSome(job->buffer, sizeof job->buffer);
  // The read returned no bytes, so the decode is abandoned through the jump rather than handing
  // libjpeg a fake end marker.
  if (n == 0) longjmp(job->escape, 1);
  job->source.next_input_byte = job->buffer;
  job->source.bytes_in_buffer = n;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long n) {
  JpegJob* job = jobOf(cinfo);
  if (n <= 0) return;
  // The loop refills until the rest of the skip fits in the buffer. For example, skipping 20000
  // bytes with 5000 buffered leaves 15000; after a 16384-byte refill, the pointer then advances
  // 15000. fillInput jumps out if the stream ends, so the loop always terminates.
  while (size_t(n) > job->source.bytes_in_buffer) {
    n -= long(job->source.bytes_in_buffer);
    fillInput(cinfo);
  }
  job->source.next_input_byte += n;
  job->source.bytes_in_buffer -= size_t(n);
}

void termSource(j_decompress_ptr) {}

// Adobe writes CMYK inverted, which is what nearly every CMYK JPEG is.
void cmykToRgb(COLORREF* row, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t p = row[x];
    // With JCS_CMYK output, the COLORREF bytes hold C, M, Y and K from low to high. Because the
    // values are inverted, each channel times K over 255 gives the RGB value. For example, c=255
    // and k=128 gives (32640+127)/255 = 128, and the top byte ends up zero.
    uint32_t c = p & 0xFF, m = (p >> 8) & 0xFF, y = (p >> 16) & 0xFF, k = p >> 24;
    row[x] = ((c * k + 127) / 255) | (((m * k + 127) / 255) << 8) | (((y * k + 127) / 255) << 16);
  }
}

bool runJpeg(JpegJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  // decodeJpeg still destroys cinfo after a jump, so an early return here leaks nothing.
  if (setjmp(job->escape)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->client_data = job;
  cinfo->src = &job->source;
  jpeg_read_header(cinfo, TRUE);
  // Checked before jpeg_start_decompress, so an oversized picture is refused before the decoder
  // allocates its buffers.
  if (!pictureFitsMemory(cinfo->image_width, cinfo->image_height)) return false;
  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  // RGBX gives R, G, B and a filler byte for each pixel, so each row is written directly as
  // COLORREFs.
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4) return false;
  int width = int(cinfo->output_width);
  BitmapObject* bitmap = job->target->bitmapFor(width, int(cinfo->output_height));
  if (!bitmap) return false;
  job->target->warmAhead();
  while (cinfo->output_scanline < cinfo->output_height) {
    COLORREF* row = bitmap->row(int(cinfo->output_scanline));
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
    if (cmyk) {
      cmykToRgb(row, width);
    } else {
      // Clears the filler byte that RGBX leaves in the top byte.
      for (int x = 0; x < width; ++x) row[x] &= 0x00FFFFFF;
    }
  }
  jpeg_finish_decompress(cinfo);  // reads on to the end mark: a cut file is refused
  return true;
}

}  // namespace

bool decodeJpeg(PictureReader& in, PictureTarget& out) {
  // Uses nothrow so that a failed allocation returns false instead of throwing.
  JpegJob* job = new (std::nothrow) JpegJob();
  if (!job) return false;
  job->in = &in;
  job->target = &out;
  job->cinfo.err = jpeg_std_error(&job->errors);
  job->errors.error_exit = errorExit;
  job->errors.output_message = quiet;
  job->cinfo.client_data = job;
  job->source.init_source = initSource;
  job->source.fill_input_buffer = fillInput;
  job->source.skip_input_data = skipInput;
  job->source.resync_to_restart = jpeg_resync_to_restart;
  job->source.term_source = termSource;
  job->source.next_input_byte = nullptr;
  job->source.bytes_in_buffer = 0;
  bool ok = runJpeg(job);
  jpeg_destroy_decompress(&job->cinfo);
  delete job;
  return ok;
}
