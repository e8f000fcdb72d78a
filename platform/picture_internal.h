// The picture loader behind SHLoadDIBitmap: BMP of our own, PNG and JPEG
// through libpng and libjpeg, all decoding straight into one bitmap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/raster_internal.h"

// A forward-only byte stream with a small buffer of its own, so decoders
// never hold a second copy of the file.
class PictureReader {
 public:
  explicit PictureReader(uint64_t totalSize) : total(totalSize) {}
  virtual ~PictureReader() = default;
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  uint64_t size() const { return total; }
  uint64_t position() const { return consumed; }
  uint64_t remaining() const { return total - consumed; }

  // Exactly n bytes, or false (the stream then stands at its end).
  bool read(void* out, size_t n);
  // Up to n bytes; 0 at the end or on a read error.
  size_t readSome(void* out, size_t n);
  bool skip(uint64_t n);
  // The first n bytes still to come, without consuming them (n <= 16).
  bool peek(void* out, size_t n);
  // Exactly n bytes from offset, leaving the stream where it stands; safe to
  // call from several threads at once. False when they are not all there.
  bool readAt(uint64_t offset, void* out, size_t n) {
    return n == 0 || fetchAt(offset, static_cast<uint8_t*>(out), n) == n;
  }
  int byte() {  // -1 at the end
    if (head == tail && !refill()) return -1;
    ++consumed;
    return buffer[head++];
  }

 protected:
  // Fetches up to n bytes from the underlying file or memory.
  virtual size_t fetch(uint8_t* out, size_t n) = 0;
  // Up to n bytes from offset, whatever the stream position.
  virtual size_t fetchAt(uint64_t offset, uint8_t* out, size_t n) = 0;

 private:
  bool refill();
  static constexpr size_t kBufferSize = 64 * 1024;
  uint8_t buffer[kBufferSize];
  size_t head = 0;
  size_t tail = 0;
  uint64_t total;
  uint64_t consumed = 0;
  bool failed = false;
};

class MemoryPictureReader : public PictureReader {
 public:
  MemoryPictureReader(const uint8_t* bytes, size_t length)
      : PictureReader(length), base(bytes), data(bytes), left(length) {}

 protected:
  size_t fetch(uint8_t* out, size_t n) override;
  size_t fetchAt(uint64_t offset, uint8_t* out, size_t n) override;

 private:
  const uint8_t* base;
  const uint8_t* data;
  size_t left;
};

// Frees a bitmap that a decoder gives up on.
void discardPicture(BitmapObject* bitmap);

// Where a decoder puts its pixels: a new bitmap, or for a reload the bitmap
// an earlier decode of the same file filled, which allocates nothing.
class PictureTarget {
 public:
  PictureTarget() = default;
  explicit PictureTarget(BitmapObject* reload) : reused(reload) {}
  PictureTarget(const PictureTarget&) = delete;
  PictureTarget& operator=(const PictureTarget&) = delete;
  ~PictureTarget();

  // The bitmap for a width x height picture, or null: too large for memory,
  // or a reload that does not fit the old bitmap. `cleanWhenCut`: a decode
  // that stops half way has written only finished pixels of the picture, so
  // a reload may go straight into the old pixels.
  BitmapObject* bitmapFor(int width, int height, bool cleanWhenCut = true);
  bool reloading() const { return reused != nullptr; }
  // For decoders that fill a new bitmap from the top on one core (PNG,
  // JPEG): another thread maps its pages in ahead of them.
  void warmAhead();
  // The decoded bitmap after a decode that succeeded; the target lets go of it.
  BitmapObject* take();

 private:
  void stopWarming();
  BitmapObject* reused = nullptr;
  BitmapObject* made = nullptr;
  std::thread warmer;
  std::atomic<bool> warmed{false};
};

// Decoders: true when the whole picture was decoded into the target.
enum class PictureFormat { Unknown, Bmp, Jpeg, Png };
// The format a picture file's first n bytes (up to 8) announce.
PictureFormat pictureFormatOf(const uint8_t* first, size_t n);
bool decodePicture(PictureReader& in, PictureTarget& out);  // chosen by content
bool decodeBmp(PictureReader& in, PictureTarget& out);
bool decodePng(PictureReader& in, PictureTarget& out);
bool decodeJpeg(PictureReader& in, PictureTarget& out);
// A new bitmap, or null (nothing allocated is left behind).
BitmapObject* decodePicture(PictureReader& in);

// Pictures whose pixels (4 bytes each) would take more than this are refused
// before anything is allocated; by default half the machine's memory.
uint64_t pictureMemoryLimit();
void setPictureMemoryLimit(uint64_t bytes);
// Also false for a picture above the window budget (tiled_bitmap.h).
bool pictureFitsMemory(uint64_t width, uint64_t height);
// Whether a picture was refused as too large to hold whole since the last
// call: it may still be read by windows.
bool takePictureTooLarge();
// The file as it is now, for a later reload to recognise it.
PictureSource pictureSourceOf(const std::string& file);
