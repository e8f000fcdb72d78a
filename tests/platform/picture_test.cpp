/*
 * Tests the BMP, PNG and JPEG decoders by feeding byte vectors through MemoryPictureReader into
 * decodePicture, and by loading files through SHLoadDIBitmap. Decoded pixels are compared with RGB
 * dumps from an independent decoder kept beside each fixture. Mutated headers, truncated files and
 * hand-built RLE streams must each come back as a null picture. One test lowers the picture memory
 * limit and restores the saved value at its end. The reload tests paint a known colour over a
 * loaded bitmap, then check that reloadPicture either refills the same pixel storage or leaves the
 * paint untouched.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/picture_internal.h"
#include "platform/platform.h"
#include "tests/support/pattern.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A function-local static, so the folder is made on first use and shared by every test in the
// file.
const ScratchFolder& scratch() {
  static const ScratchFolder folder{"picture"};
  return folder;
}

// A file of the test's own; its path.
std::string writeTestFile(const std::string& name, const std::string& bytes) {
  EXPECT_TRUE(scratch().write(name, bytes));
  return scratch().path(name);
}

// The size is in the file name, so pictures of different sizes never overwrite one another.
std::string writePatternBmp(int w, int h) {
  return writeTestFile("pattern-" + std::to_string(w) + "x" + std::to_string(h) + ".bmp", patternBmp(w, h));
}

// The decoders' fixtures sit with the map tests, which load the same files.
std::string fixture(const std::string& name) {
  return std::string(KESTRA_SOURCE_DIR) + "/tests/map/fixtures/" + name;
}

Bytes readBytes(const std::string& path) {
  const std::string bytes = readFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

// The caller owns the result and passes it to discardPicture.
BitmapObject* decode(const Bytes& bytes) {
  MemoryPictureReader reader(bytes.data(), bytes.size());
  return decodePicture(reader);
}

// A refusal is a null result; anything that was decoded is discarded before the answer is
// returned.
bool refused(const Bytes& bytes) {
  BitmapObject* b = decode(bytes);
  discardPicture(b);
  return b == nullptr;
}

// Little-endian, as BMP header fields are stored; put16(b, 26, 2) sets b[26] to 2 and b[27] to 0.
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Lowest byte first, so 0x80000000 becomes the bytes 00 00 00 80.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Compares against an independent decoder's RGB dump of the same file
// (ImageMagick's, or for headers it cannot read, Pillow's or netpbm's);
// `tolerance` allows for a different rounding in colour conversion only.
void expectMatchesDump(BitmapObject* b, const std::string& name, int tolerance) {
  ASSERT_NE(b, nullptr) << name;
  // The dump is the fixture's name with ".rgb" in place of its extension, so bmp_24bit.bmp pairs
  // with bmp_24bit.rgb, which holds three bytes per pixel, row by row.
  Bytes rgb = readBytes(fixture(name.substr(0, name.rfind('.')) + ".rgb"));
  // The size is checked first, so a wrong width or height stops the test before any read past the
  // end of the dump.
  ASSERT_EQ(rgb.size(), size_t(b->width) * size_t(b->height) * 3) << name;
  int mismatches = 0;
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) {
      COLORREF got = b->row(y)[x];
      const uint8_t* want = &rgb[(size_t(y) * size_t(b->width) + size_t(x)) * 3];
      int channels[3] = {GetRValue(got), GetGValue(got), GetBValue(got)};
      // The top byte of a decoded COLORREF must be zero whatever the tolerance; only the three
      // colour channels may differ, and only by `tolerance`.
      bool same = (got >> 24) == 0;
      for (int c = 0; c < 3; ++c) same = same && std::abs(channels[c] - want[c]) <= tolerance;
      // Every mismatch is counted, but only the first three are reported, so one bad file cannot
      // flood the output.
      if (!same && ++mismatches <= 3)
        ADD_FAILURE() << name << " pixel " << x << "," << y << " is " << std::hex << got
                      << ", the reference decoder reads " << int(want[0]) << " " << int(want[1]) << " "
                      << int(want[2]);
    }
  }
}

TEST(Picture, EveryVariantMatchesAnIndependentDecoderPixelForPixel) {
  const char* exact[] = {
      "bmp_1bit.bmp",
      "bmp_2bit.bmp",
      "bmp_4bit.bmp",
      "bmp_8bit.bmp",
      "bmp_8bit_topdown.bmp",
      "bmp_24bit.bmp",
      "bmp_24bit_topdown.bmp",
      "bmp_24bit_v5.bmp",
      "bmp_32bit.bmp",
      "bmp_32bit_v5_masks.bmp",
      "bmp_32bit_rgbx_masks.bmp",
      "bmp_555_plain.bmp",
      "bmp_555_v5.bmp",
      "bmp_565_info40.bmp",
      "bmp_565_v4.bmp",
      "bmp_565_v5.bmp",
      "bmp_core_1bit.bmp",
      "bmp_core_4bit.bmp",
      "bmp_core_8bit.bmp",
      "bmp_core_24bit.bmp",
      "bmp_os2v2_4bit.bmp",
      "bmp_os2v2_8bit.bmp",
      "bmp_os2v2_24bit.bmp",
      "bmp_os2v2_rle8.bmp",
      "bmp_os2v2_short_4bit.bmp",
      "bmp_v2_565.bmp",
      "bmp_v3_24bit.bmp",
      "bmp_v3_32bit_masks.bmp",
      "bmp_rle8.bmp",
      "bmp_rle8_moves.bmp",
      "bmp_rle4.bmp",
      "png_rgb.png",
      "png_palette.png",
      "png_interlaced.png",
      "jpeg_baseline.jpg",
      "jpeg_progressive.jpg",
      "jpeg_gray.jpg",
  };
  // These must match their dumps exactly, with a tolerance of 0.
  for (const char* name : exact) {
    BitmapObject* b = decode(readBytes(fixture(name)));
    expectMatchesDump(b, name, 0);
    discardPicture(b);
  }
  // 16-bit samples: ImageMagick rounds down when narrowing, libpng to nearest.
  // Alpha over white and CMYK to RGB: the blends may round apart.
  for (const char* name : {"png_gray16.png", "png_alpha.png", "jpeg_cmyk.jpg"}) {
    BitmapObject* b = decode(readBytes(fixture(name)));
    expectMatchesDump(b, name, 1);
    discardPicture(b);
  }
}

TEST(Picture, LoadsFromAFileByContentWhateverItsName) {
  // SHLoadDIBitmap goes by the bytes, so the kind of picture is recognised from the file's
  // content.
  HBITMAP loaded = SHLoadDIBitmap(widen(fixture("bmp_24bit.bmp")).c_str());
  ASSERT_NE(loaded, nullptr);
  BITMAP info{};
  // A nonzero return means GetObjectW recognised the handle and filled the BITMAP.
  ASSERT_NE(GetObjectW(reinterpret_cast<HGDIOBJ>(loaded), sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 13);
  EXPECT_EQ(info.bmHeight, 7);
  expectMatchesDump(loaded, "bmp_24bit.bmp", 0);
  DeleteObject(reinterpret_cast<HGDIOBJ>(loaded));

  EXPECT_EQ(SHLoadDIBitmap(u"/nonexistent/home.bmp"), nullptr);
  std::string text = fixture("make_fixtures.py");
  std::u16string wideText(text.begin(), text.end());
  // A file that exists but holds no picture gives null, like a missing file; the wide path is made
  // by widening each char.
  EXPECT_EQ(SHLoadDIBitmap(wideText.c_str()), nullptr);
}

TEST(Picture, RefusesTruncatedFiles) {
  const char* names[] = {
      "bmp_24bit.bmp", "bmp_8bit.bmp",       "bmp_core_4bit.bmp", "bmp_565_v5.bmp",
      "bmp_rle8.bmp",  "bmp_rle4.bmp",       "bmp_2bit.bmp",      "bmp_os2v2_short_4bit.bmp",
      "png_rgb.png",   "png_interlaced.png", "jpeg_baseline.jpg", "jpeg_progressive.jpg"};
  for (const char* name : names) {
    Bytes whole = readBytes(fixture(name));
    // Short cuts stop inside the headers, while half the file and all but four bytes cut into the
    // data; std::min keeps the cut within a short file.
    for (size_t keep : {size_t(0), size_t(2), size_t(13), size_t(30), whole.size() / 2, whole.size() - 4}) {
      Bytes cut(whole.begin(), whole.begin() + std::min(keep, whole.size()));
      EXPECT_TRUE(refused(cut)) << name << " cut to " << keep;
    }
  }
  // Only the last row's padding may be missing: 13 pixels of 3 bytes pad 1.
  Bytes bmp = readBytes(fixture("bmp_24bit.bmp"));
  // A row of 13 pixels is 39 bytes, padded to 40: dropping one byte takes only the last pad byte
  // and is accepted, while dropping two takes a pixel byte and is refused.
  EXPECT_FALSE(refused(Bytes(bmp.begin(), bmp.end() - 1)));
  EXPECT_TRUE(refused(Bytes(bmp.begin(), bmp.end() - 2)));
}

TEST(Picture, RefusesLyingOrUnsupportedHeaders) {
  const Bytes bmp24 = readBytes(fixture("bmp_24bit.bmp"));  // 40-byte header, pixels at 54
  const Bytes bmp8 = readBytes(fixture("bmp_8bit.bmp"));    // 256 colours, pixels at 1078
  const Bytes bmp4 = readBytes(fixture("bmp_4bit.bmp"));
  const Bytes bmp565 = readBytes(fixture("bmp_565_info40.bmp"));  // masks at 54
  const Bytes os2 = readBytes(fixture("bmp_os2v2_24bit.bmp"));    // 64-byte header
  const Bytes core4 = readBytes(fixture("bmp_core_4bit.bmp"));    // 12-byte header
  // Each case copies its base file, makes one change, and expects the decoder to refuse the
  // result.
  struct Case {
    const char* name;
    const Bytes& base;
    void (*change)(Bytes&);
  } cases[] = {
      {"width 0", bmp24, [](Bytes& b) { put32(b, 18, 0); }},
      {"negative width", bmp24, [](Bytes& b) { put32(b, 18, uint32_t(-13)); }},
      {"height 0", bmp24, [](Bytes& b) { put32(b, 22, 0); }},
      {"most negative height", bmp24, [](Bytes& b) { put32(b, 22, 0x80000000u); }},
      {"huge size in a small file", bmp24, [](Bytes& b) { put32(b, 18, 100000), put32(b, 22, 100000); }},
      {"two planes", bmp24, [](Bytes& b) { put16(b, 26, 2); }},
      {"3 bits per pixel", bmp4, [](Bytes& b) { put16(b, 28, 3); }},
      {"64 bits per pixel", bmp24, [](Bytes& b) { put16(b, 28, 64); }},
      {"JPEG inside", bmp24, [](Bytes& b) { put32(b, 30, 4); }},
      {"PNG inside", bmp24, [](Bytes& b) { put32(b, 30, 5); }},
      {"alpha bit fields", bmp565, [](Bytes& b) { put32(b, 30, 6); }},
      {"bit fields on 24 bits", bmp24, [](Bytes& b) { put32(b, 30, 3); }},
      {"RLE8 on 4 bits", bmp4, [](Bytes& b) { put32(b, 30, 1); }},
      {"60-byte header", os2, [](Bytes& b) { put32(b, 14, 60); }},
      {"OS/2 2.x Huffman 1D", os2, [](Bytes& b) { put16(b, 28, 1), put32(b, 30, 3); }},
      {"OS/2 2.x RLE24", os2, [](Bytes& b) { put32(b, 30, 4); }},
      {"2 bits in an OS/2 1.x header", core4, [](Bytes& b) { put16(b, 24, 2); }},
      {"pixels past the end", bmp24, [](Bytes& b) { put32(b, 10, uint32_t(b.size() + 1)); }},
      {"pixels inside the header", bmp24, [](Bytes& b) { put32(b, 10, 20); }},
      {"pixels over the palette", bmp8, [](Bytes& b) { put32(b, 10, 600); }},
      {"more colours than the depth holds", bmp8, [](Bytes& b) { put32(b, 46, 257); }},
      {"17 colours on 4 bits", bmp4, [](Bytes& b) { put32(b, 46, 17); }},
      {"zero red mask", bmp565, [](Bytes& b) { put32(b, 54, 0); }},
      {"gap in a mask", bmp565, [](Bytes& b) { put32(b, 54, 0xF100); }},
      {"overlapping masks", bmp565, [](Bytes& b) { put32(b, 58, 0x0FE0); }},
      {"mask beyond 16 bits", bmp565, [](Bytes& b) { put32(b, 62, 0x1F0000); }},
  };
  // The offsets follow the BMP layout: 10 pixel offset, 14 header size, 18 width, 22 height, 26
  // planes, 28 bits per pixel, 30 compression, 46 colours used, 54/58/62 the red, green and blue
  // masks after a 40-byte header, and 24 the bit count in the 12-byte core header.
  for (const Case& c : cases) {
    Bytes b = c.base;
    c.change(b);
    EXPECT_TRUE(refused(b)) << c.name;
  }
  // A bare "BM" signature with nothing after it, and a GIF signature that no decoder here takes.
  EXPECT_TRUE(refused(Bytes{'B', 'M'}));
  EXPECT_TRUE(refused(Bytes{'G', 'I', 'F', '8', '9', 'a'}));
}

// A 4 x 2, 8-bit RLE picture with a palette of four colours, from its stream.
Bytes rle8(const Bytes& stream, int32_t height = 2) {
  // A 14-byte file header, a 40-byte info header and four 4-byte palette entries come to 70 bytes
  // ahead of the stream.
  Bytes b(14 + 40 + 16, 0);
  b[0] = 'B', b[1] = 'M';
  // The pixel data starts right after the palette, at offset 70, where the stream is appended.
  put32(b, 10, uint32_t(b.size()));
  put32(b, 14, 40);
  put32(b, 18, 4);
  put32(b, 22, uint32_t(height));
  put16(b, 26, 1);
  put16(b, 28, 8);
  // Compression 1 is RLE8; offset 46 declares four palette colours.
  put32(b, 30, 1);
  put32(b, 46, 4);
  const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};  // BGR
  // Entry 0 is stored as BGR {0, 0, 255}, so it reads back as RGB(255, 0, 0).
  for (int i = 0; i < 4; ++i) std::memcpy(&b[54 + 4 * i], colours[i], 3);
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

TEST(Picture, RleStreamsStayInsideTheirRowsAndThePicture) {
  // Bottom row: colour 1 as a run, then 1, 2, 3 as an absolute run; the top row skipped.
  BitmapObject* ok = decode(rle8({1, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 1}));
  ASSERT_NE(ok, nullptr);
  // Bottom-up, so row(1) is the bottom row: the run gives x 0 colour 1 (green), and the absolute
  // run puts 1, 2, 3 at x 1 to 3, so x 2 is blue and x 3 white.
  EXPECT_EQ(ok->row(1)[0], RGB(0, 255, 0));
  EXPECT_EQ(ok->row(1)[2], RGB(0, 0, 255));
  EXPECT_EQ(ok->row(1)[3], RGB(255, 255, 255));
  EXPECT_EQ(ok->row(0)[0], RGB(255, 0, 0));  // not written: palette entry 0
  discardPicture(ok);

  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"run past the row", {5, 1, 0, 1}},
      {"run after the row is full", {4, 1, 1, 1, 0, 1}},
      {"absolute run past the row", {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}},
      {"move past the right edge", {0, 2, 5, 0, 0, 1}},
      {"huge move", {0, 2, 255, 255, 0, 1}},
      {"move past the top", {0, 2, 0, 3, 0, 1}},
      {"pixels above the picture", {0, 0, 0, 0, 1, 1, 0, 1}},
      {"no end mark", {4, 1, 0, 0, 4, 2}},
      {"absolute run cut short", {0, 4, 1, 2}},
      {"odd absolute run without its pad byte", {0, 3, 1, 2, 3}},
  };
  // Each stream breaks one bound; for example, "run past the row" asks for 5 pixels in a row of 4.
  for (const Case& c : cases) EXPECT_TRUE(refused(rle8(c.stream))) << c.name;
  // RLE rows run bottom-up only.
  EXPECT_TRUE(refused(rle8({4, 1, 0, 1}, -2)));
}

TEST(Picture, RefusesPicturesThatWouldNotFitInMemory) {
  // Saved here and restored at the end, so later tests decode with the limit they started with.
  const uint64_t saved = pictureMemoryLimit();
  // An RLE picture of 60000 x 60000 is a few bytes long but 14 GB of pixels.
  Bytes huge = rle8({0, 1});
  // rle8 builds a 4 x 2 header; only its size is overwritten, and the stream is just the end mark
  // {0, 1}.
  put32(huge, 18, 60000);
  put32(huge, 22, 60000);
  // 60000 x 60000 pixels at 4 bytes each is about 14.4e9 bytes, far above this 1 GiB limit.
  setPictureMemoryLimit(uint64_t(1) << 30);
  EXPECT_TRUE(refused(huge));
  // Each decoder checks before allocating: 13 x 7 needs 364 bytes.
  setPictureMemoryLimit(360);
  // 13 x 7 pixels at 4 bytes each is 364 bytes, so a limit of 360 is four bytes short for every
  // decoder.
  for (const char* name : {"bmp_24bit.bmp", "bmp_rle8.bmp", "png_rgb.png", "jpeg_baseline.jpg"})
    EXPECT_TRUE(refused(readBytes(fixture(name)))) << name;
  setPictureMemoryLimit(364);
  // A limit equal to the need is enough, so the comparison allows equality.
  EXPECT_FALSE(refused(readBytes(fixture("png_rgb.png"))));
  setPictureMemoryLimit(saved);
}

// Large enough to be decoded in two halves at once.
TEST(Picture, ALargePictureDecodesWholeInBothRowOrders) {
  const int w = 1201, h = 1000;  // rows of 3603 bytes, padded to 3604
  const std::string path = writePatternBmp(w, h);
  Bytes bottomUp = readBytes(path);
  Bytes topDown = bottomUp;
  // A negative height marks the rows as top-down, and the loop below reverses the row data to
  // match.
  put32(topDown, 22, uint32_t(-h));
  // Rows round up to a multiple of four bytes: (3603 + 3) & ~3 is 3604.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  for (int y = 0; y < h; ++y)
    std::memcpy(&topDown[54 + stride * size_t(y)], &bottomUp[54 + stride * size_t(h - 1 - y)], stride);
  const std::u16string wide = widen(path);
  // The file load, the bottom-up bytes and the top-down bytes must all decode to pattern(x, y).
  BitmapObject* decoded[] = {SHLoadDIBitmap(wide.c_str()), decode(bottomUp), decode(topDown)};
  for (BitmapObject* b : decoded) {
    ASSERT_NE(b, nullptr);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b->row(y)[x] != pattern(x, y) && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
    discardPicture(b);
  }
  // A cut anywhere in the second half is refused too.
  EXPECT_TRUE(refused(Bytes(bottomUp.begin(), bottomUp.end() - 2)));
}

// The reload tests look for this colour afterwards, to tell whether the pixels were overwritten or
// left.
void scribble(BitmapObject* b) {
  for (COLORREF& p : b->pixels) p = RGB(1, 2, 3);
}

TEST(Picture, AReloadDecodesIntoTheSamePixelsWhatAFreshLoadShows) {
  const std::string names[] = {
      fixture("bmp_24bit_topdown.bmp"), fixture("bmp_4bit.bmp"),  fixture("bmp_rle8_moves.bmp"),
      fixture("bmp_rle4.bmp"),          fixture("png_alpha.png"), fixture("png_interlaced.png"),
      fixture("png_palette.png"),       fixture("jpeg_cmyk.jpg"), fixture("jpeg_progressive.jpg"),
      writePatternBmp(1024, 1100),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::u16string path = widen(name);
    HBITMAP loaded = SHLoadDIBitmap(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // Taken before the reload, to check that the reload writes into the same storage.
    const COLORREF* pixels = loaded->pixels.data();
    scribble(loaded);
    EXPECT_TRUE(reloadPicture(loaded, path.c_str()));
    EXPECT_EQ(loaded->pixels.data(), pixels);  // no second canvas
    HBITMAP fresh = SHLoadDIBitmap(path.c_str());
    ASSERT_NE(fresh, nullptr);
    // Equal to a fresh load, so every painted pixel was overwritten.
    EXPECT_TRUE(loaded->pixels == fresh->pixels);
    DeleteObject(loaded);
    DeleteObject(fresh);
  }
}

TEST(Picture, AReloadLeavesTheBitmapWhenTheFileChangedOrWent) {
  const Bytes original = readBytes(fixture("bmp_24bit.bmp"));
  Bytes other = original;
  // Offset 60 lies in the pixel data, which starts at 54, so the file keeps its size but differs
  // in one byte.
  other[60] ^= 0xFF;  // the same size, one pixel changed
  const std::string name = writeTestFile("picture-reload.bmp", std::string(original.begin(), original.end()));
  const std::u16string path = widen(name);
  struct Case {
    const char* name;
    void (*change)(const std::string& file, const Bytes& other);
  } cases[] = {
      {"replaced by another file",
       [](const std::string& file, const Bytes& bytes) {
         // Writes through the scratch folder under the same name, so the path parameter is not
         // needed here.
         writeTestFile("picture-reload.bmp", std::string(bytes.begin(), bytes.end()));
       }},
      {"rewritten in place",
       [](const std::string& file, const Bytes& bytes) {
         std::FILE* f = std::fopen(file.c_str(), "r+b");
         ASSERT_NE(f, nullptr);
         std::fwrite(bytes.data(), 1, bytes.size(), f);
         std::fclose(f);
         // File systems with coarse clocks may give the rewrite the load's time.
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         utimensat(AT_FDCWD, file.c_str(), times, 0);
       }},
      {"removed", [](const std::string& file, const Bytes&) { std::remove(file.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The original is written again before each case, so every load starts from the same file.
    writeTestFile("picture-reload.bmp", std::string(original.begin(), original.end()));
    HBITMAP loaded = SHLoadDIBitmap(path.c_str());
    ASSERT_NE(loaded, nullptr);
    scribble(loaded);
    c.change(name, other);
    // Each change must make the reload fail and leave the painted pixels as they were.
    EXPECT_FALSE(reloadPicture(loaded, path.c_str()));
    EXPECT_TRUE(std::all_of(loaded->pixels.begin(), loaded->pixels.end(),
                            [](COLORREF p) { return p == RGB(1, 2, 3); }));
    DeleteObject(loaded);
  }
  // Nor does a bitmap that came from no file take one.
  HBITMAP blank = CreateBitmap(13, 7, 1, 32, nullptr);
  writeTestFile("picture-reload.bmp", std::string(original.begin(), original.end()));
  // A bitmap from CreateBitmap has no source file, so the reload refuses even with a readable file
  // at the path.
  EXPECT_FALSE(reloadPicture(blank, path.c_str()));
  EXPECT_FALSE(reloadPicture(nullptr, path.c_str()));
  DeleteObject(blank);
}

}  // namespace
