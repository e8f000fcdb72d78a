// Windows and OS/2 bitmap files: OS/2 1.x core (12-byte) and OS/2 2.x (64
// and 16-byte) headers, Windows 40, 52, 56, 108 and 124-byte headers; 1, 2,
// 4, 8, 16, 24 and 32 bits per pixel; bit-field masks; RLE8 and RLE4.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRA_SSSE3 1
#endif

#include "platform/picture_internal.h"

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "file words are read as they lie in memory");
uint32_t le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One colour channel taken from a bit-field mask and widened to 8 bits by
// repeating its top bits (so 31 of 5 bits gives 255).
struct Channel {
  int shift = 0;
  int bits = 0;
  bool set(uint32_t mask) {
    if (mask == 0) return false;
    shift = 0;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    bits = 0;
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
    return mask == 0;  // contiguous
  }
  uint32_t value(uint32_t pixel) const {
    uint32_t v = (pixel >> shift) & ((uint64_t(1) << bits) - 1);
    if (bits >= 8) return v >> (bits - 8);
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) {
      int room = 8 - filled;
      out |= room >= bits ? v << (room - bits) : v >> (bits - room);
    }
    return out;
  }
};

// B, G, R bytes to COLORREFs; n pixels, with at least 4 bytes readable past
// the last. Returns how many pixels it converted.
#ifdef KESTRA_SSSE3
__attribute__((target("ssse3"))) int bgrToColorrefSsse3(const uint8_t* src, COLORREF* dst, int n) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  int x = 0;
  for (; x + 16 <= n; x += 16, src += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 24));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 36));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_shuffle_epi8(a, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), _mm_shuffle_epi8(b, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 8), _mm_shuffle_epi8(c, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 12), _mm_shuffle_epi8(d, order));
  }
  return x;
}

bool ssse3Present() {
  static const bool present = __builtin_cpu_supports("ssse3");
  return present;
}
#endif

struct Header {
  uint32_t pixelOffset = 0;
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // positive; bottomUp says the order
  bool bottomUp = true;
  int bitCount = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  uint32_t masks[3] = {0, 0, 0};
  bool haveMasks = false;
};

class BmpDecoder {
 public:
  BmpDecoder(PictureReader& reader, PictureTarget& into) : in(reader), target(into) {}
  bool run();

 private:
  bool readHeader();
  bool readPalette();
  bool setupMasks();
  bool decodeRows();
  bool decodeBand(int first, int last, uint64_t stride, uint64_t rowBytes);
  bool decodeRle();
  void convertRow(const uint8_t* src, COLORREF* dst) const;
  COLORREF* rowFromBottom(int64_t y) { return bitmap->row(int(height - 1 - y)); }

  PictureReader& in;
  PictureTarget& target;
  Header h;
  int width = 0, height = 0;
  COLORREF palette[256] = {};
  Channel red, green, blue;
  BitmapObject* bitmap = nullptr;
};

bool BmpDecoder::readHeader() {
  uint8_t file[14];
  uint8_t info[124] = {};
  if (!in.read(file, 14) || file[0] != 'B' || file[1] != 'M') return false;
  h.pixelOffset = le32(file + 10);
  if (!in.read(info, 4)) return false;
  h.headerSize = le32(info);
  if (h.headerSize == 12) {
    if (!in.read(info + 4, 8)) return false;
    h.width = le16(info + 4);
    h.height = le16(info + 6);
    if (le16(info + 8) != 1) return false;
    h.bitCount = le16(info + 10);
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24) return false;
    return true;
  }
  // OS/2 2.x headers (64 bytes, or the 16-byte short form whose missing
  // fields are zero) begin as the 40-byte one does, but number their
  // compressions differently past RLE4.
  const bool os2 = h.headerSize == 16 || h.headerSize == 64;
  if (!os2 && h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 && h.headerSize != 108 &&
      h.headerSize != 124)
    return false;
  if (!in.read(info + 4, h.headerSize - 4)) return false;
  h.width = int32_t(le32(info + 4));
  int64_t height = int32_t(le32(info + 8));
  if (le16(info + 12) != 1) return false;
  h.bitCount = le16(info + 14);
  h.compression = le32(info + 16);
  h.colorsUsed = le32(info + 32);
  h.bottomUp = height > 0;
  h.height = height < 0 ? -height : height;
  if (os2 && h.compression > kRle4) return false;  // Huffman 1D and RLE24
  switch (h.compression) {
    case kRgb:
      if (h.bitCount != 1 && h.bitCount != 2 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
          h.bitCount != 24 && h.bitCount != 32)
        return false;
      break;
    case kRle8:
      if (h.bitCount != 8 || !h.bottomUp) return false;
      break;
    case kRle4:
      if (h.bitCount != 4 || !h.bottomUp) return false;
      break;
    case kBitFields:
      if (h.bitCount != 16 && h.bitCount != 32) return false;
      if (h.headerSize == 40) {
        uint8_t m[12];
        if (!in.read(m, 12)) return false;
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(m + 4 * i);
      } else {
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(info + 40 + 4 * i);
      }
      h.haveMasks = true;
      break;
    default: return false;
  }
  return true;
}

bool BmpDecoder::readPalette() {
  if (h.bitCount > 8) return true;  // a palette there is only a hint
  uint32_t full = 1u << h.bitCount;
  uint32_t count = h.colorsUsed == 0 ? full : h.colorsUsed;
  if (count > full) return false;
  size_t entrySize = h.headerSize == 12 ? 3 : 4;
  uint64_t start = in.position();
  if (h.pixelOffset < start) return false;
  // Old OS/2 files may carry a shorter palette; never read into the pixels.
  if (h.headerSize == 12) count = uint32_t(std::min<uint64_t>(count, (h.pixelOffset - start) / 3));
  if (start + uint64_t(count) * entrySize > h.pixelOffset) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t e[4];
    if (!in.read(e, entrySize)) return false;
    palette[i] = RGB(e[2], e[1], e[0]);
  }
  return true;
}

bool BmpDecoder::setupMasks() {
  if (h.bitCount != 16 && h.bitCount != 32) return true;
  if (!h.haveMasks) {
    if (h.bitCount == 16) {
      h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else {
      h.masks[0] = 0xFF0000, h.masks[1] = 0x00FF00, h.masks[2] = 0x0000FF;
    }
  }
  uint32_t limit = h.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  for (uint32_t m : h.masks)
    if (m & ~limit) return false;
  if ((h.masks[0] & h.masks[1]) || (h.masks[0] & h.masks[2]) || (h.masks[1] & h.masks[2])) return false;
  if (!red.set(h.masks[0]) || !green.set(h.masks[1]) || !blue.set(h.masks[2])) return false;
  // The usual 8-8-8 masks take the plain path.
  if (h.bitCount == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF)
    h.haveMasks = false;
  return true;
}

void BmpDecoder::convertRow(const uint8_t* src, COLORREF* dst) const {
  const int w = width;
  switch (h.bitCount) {
    case 1:
      for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 2:
      for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 2] >> (6 - 2 * (x & 3))) & 3];
      break;
    case 4:
      for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      break;
    case 8:
      for (int x = 0; x < w; ++x) dst[x] = palette[src[x]];
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        uint32_t p = le16(src + 2 * x);
        dst[x] = red.value(p) | (green.value(p) << 8) | (blue.value(p) << 16);
      }
      break;
    case 24: {
      // B, G, R and the next byte, byte-swapped: R, G, B in the low three.
      int x = 0;
#ifdef KESTRA_SSSE3
      if (ssse3Present()) {
        x = bgrToColorrefSsse3(src, dst, w);
        src += 3 * x;
      }
#endif
      for (; x + 1 < w; ++x, src += 3) dst[x] = __builtin_bswap32(le32(src)) >> 8;
      for (; x < w; ++x, src += 3) dst[x] = src[2] | (uint32_t(src[1]) << 8) | (uint32_t(src[0]) << 16);
      break;
    }
    case 32:
      if (!h.haveMasks) {
        for (int x = 0; x < w; ++x, src += 4) dst[x] = __builtin_bswap32(le32(src)) >> 8;
      } else {
        for (int x = 0; x < w; ++x) {
          uint32_t p = le32(src + 4 * x);
          dst[x] = red.value(p) | (green.value(p) << 8) | (blue.value(p) << 16);
        }
      }
      break;
  }
}

// Rows are independent: a large picture is read and converted in two halves
// at once, one on each core, which also takes the page faults of a new
// bitmap in both.
bool BmpDecoder::decodeRows() {
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(h.bitCount) + 7) / 8;
  const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
  // The last row may come without its padding.
  if (uint64_t(h.pixelOffset) + stride * uint64_t(height - 1) + rowBytes > in.size()) return false;
  bitmap = target.bitmapFor(width, height);
  if (!bitmap) return false;
  constexpr uint64_t kSplitFrom = uint64_t(1) << 20;  // pixels
  int half = uint64_t(width) * uint64_t(height) >= kSplitFrom ? height / 2 : height;
  bool secondHalf = true;
  std::thread helper;
  if (half < height) {
    try {
      helper = std::thread([&] { secondHalf = decodeBand(half, height, stride, rowBytes); });
    } catch (const std::system_error&) {
      half = height;
    }
  }
  const bool firstHalf = decodeBand(0, half, stride, rowBytes);
  if (helper.joinable()) helper.join();
  return firstHalf && secondHalf;
}

// File rows [first, last), read a few at a time past the stream's position.
bool BmpDecoder::decodeBand(int first, int last, uint64_t stride, uint64_t rowBytes) {
  constexpr uint64_t kChunk = 256 * 1024;
  const int rowsPerRead = int(std::clamp<uint64_t>(kChunk / stride, 1, uint64_t(last - first + 1)));
  // Row converters may read a few bytes past the last row.
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[size_t(stride) * size_t(rowsPerRead) + 16]);
  if (!chunk) return false;
  for (int i = first; i < last; i += rowsPerRead) {
    const int n = std::min(rowsPerRead, last - i);
    const uint64_t bytes = stride * uint64_t(n - 1) + (i + n == height ? rowBytes : stride);
    if (!in.readAt(h.pixelOffset + stride * uint64_t(i), chunk.get(), size_t(bytes))) return false;
    for (int k = 0; k < n; ++k)
      convertRow(chunk.get() + stride * uint64_t(k), bitmap->row(h.bottomUp ? height - 1 - (i + k) : i + k));
  }
  return true;
}

// RLE streams: runs, absolute runs, end of line, end of picture and moves.
// Anything that would go past its row or the picture, or a stream that stops
// before its end mark, refuses the file.
bool BmpDecoder::decodeRle() {
  if (!in.skip(h.pixelOffset - in.position())) return false;
  bitmap = target.bitmapFor(width, height);
  if (!bitmap) return false;
  const bool four = h.compression == kRle4;
  // Some writers (ImageMagick among them) encode a row's padding too: runs
  // may reach the padded width, and what lies past the picture is dropped.
  const int64_t paddedWidth = four ? (int64_t(width) + 7) / 8 * 8 : (int64_t(width) + 3) / 4 * 4;
  int64_t x = 0, y = 0;
  // Pixels the stream skips take palette entry 0. Runs only ever move on in
  // stream order, so the skipped ones are filled as the stream passes them:
  // every pixel is written once, and a stream cut short leaves only finished
  // pixels behind.
  int64_t filledX = 0, filledY = 0;
  auto fillTo = [&](int64_t toY, int64_t toX) {
    for (; filledY < toY; ++filledY, filledX = 0)
      std::fill(rowFromBottom(filledY) + filledX, rowFromBottom(filledY) + width, palette[0]);
    toX = std::min<int64_t>(toX, width);
    if (filledY == toY && filledY < height && filledX < toX) {
      std::fill(rowFromBottom(filledY) + filledX, rowFromBottom(filledY) + toX, palette[0]);
      filledX = toX;
    }
  };
  for (;;) {
    int count = in.byte();
    int value = in.byte();
    if (count < 0 || value < 0) return false;
    if (count > 0) {
      if (y >= height || x + count > paddedWidth) return false;
      fillTo(y, x);
      COLORREF* dst = rowFromBottom(y);
      const int64_t end = std::min<int64_t>(x + count, width);
      filledX = std::max(filledX, end);
      if (four) {
        COLORREF pair[2] = {palette[value >> 4], palette[value & 0xF]};
        for (int64_t i = x; i < end; ++i) dst[i] = pair[(i - x) & 1];
      } else if (x < end) {
        std::fill(dst + x, dst + end, palette[value]);
      }
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        fillTo(height, 0);
        return true;
      case 2: {
        int dx = in.byte();
        int dy = in.byte();
        if (dx < 0 || dy < 0) return false;
        x += dx;
        y += dy;
        if (x > paddedWidth || y > height) return false;
        break;
      }
      default: {
        int n = value;
        if (y >= height || x + n > paddedWidth) return false;
        fillTo(y, x);
        filledX = std::max(filledX, std::min<int64_t>(x + n, width));
        COLORREF* dst = rowFromBottom(y);
        auto put = [&](int64_t at, COLORREF c) {
          if (at < width) dst[at] = c;
        };
        int bytes = four ? (n + 1) / 2 : n;
        for (int i = 0; i < bytes; ++i) {
          int b = in.byte();
          if (b < 0) return false;
          if (four) {
            put(x + 2 * i, palette[b >> 4]);
            if (2 * i + 1 < n) put(x + 2 * i + 1, palette[b & 0xF]);
          } else {
            put(x + i, palette[b]);
          }
        }
        if ((bytes & 1) && in.byte() < 0) return false;  // runs end on a word boundary
        x += n;
        break;
      }
    }
  }
}

bool BmpDecoder::run() {
  if (!readHeader()) return false;
  if (h.width <= 0 || h.height <= 0 || h.width > INT32_MAX || h.height > INT32_MAX) return false;
  width = int(h.width);
  height = int(h.height);
  if (!setupMasks() || !readPalette()) return false;
  if (h.pixelOffset < in.position() || h.pixelOffset > in.size()) return false;
  return h.compression == kRle8 || h.compression == kRle4 ? decodeRle() : decodeRows();
}

}  // namespace

bool decodeBmp(PictureReader& in, PictureTarget& out) {
  BmpDecoder decoder(in, out);
  return decoder.run();
}
