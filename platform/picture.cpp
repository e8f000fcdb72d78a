// SHLoadDIBitmap: opens the file and hands it to the decoder its first bytes name.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/picture_gdal.h"
#include "platform/picture_internal.h"
#include "platform/platform.h"

namespace {

uint64_t physicalMemoryHalf() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return uint64_t(1) << 30;
  return uint64_t(pages) * uint64_t(pageSize) / 2;
}

uint64_t memoryLimit = 0;  // 0: not yet decided

class FilePictureReader : public PictureReader {
 public:
  FilePictureReader(HANDLE f, uint64_t length) : PictureReader(length), file(f) {}

 protected:
  size_t fetch(uint8_t* out, size_t n) override {
    DWORD got = 0;
    DWORD ask = DWORD(std::min<size_t>(n, size_t(1) << 30));
    if (!ReadFile(file, out, ask, &got, nullptr)) return 0;
    return got;
  }

 private:
  HANDLE file;
};

}  // namespace

bool PictureReader::refill() {
  if (failed) return false;
  head = 0;
  tail = fetch(buffer, kBufferSize);
  if (tail == 0) failed = true;
  return tail > 0;
}

size_t PictureReader::readSome(void* out, size_t n) {
  uint8_t* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    if (head < tail) {
      size_t k = std::min(n - done, tail - head);
      std::memcpy(dst + done, buffer + head, k);
      head += k;
      done += k;
    } else if (n - done >= kBufferSize) {
      // Large reads (whole rows) go straight to the caller's buffer.
      if (failed) break;
      size_t k = fetch(dst + done, n - done);
      if (k == 0) {
        failed = true;
        break;
      }
      done += k;
    } else if (!refill()) {
      break;
    }
  }
  consumed += done;
  return done;
}

bool PictureReader::read(void* out, size_t n) { return readSome(out, n) == n; }

bool PictureReader::skip(uint64_t n) {
  uint8_t scratch[4096];
  while (n > 0) {
    if (head < tail) {
      size_t k = size_t(std::min<uint64_t>(n, tail - head));
      head += k;
      consumed += k;
      n -= k;
    } else {
      size_t k = size_t(std::min<uint64_t>(n, sizeof scratch));
      if (readSome(scratch, k) != k) return false;
      n -= k;
    }
  }
  return true;
}

bool PictureReader::peek(void* out, size_t n) {
  if (n > 16) return false;
  if (tail - head < n) {
    // Move what is left to the front and top up.
    std::memmove(buffer, buffer + head, tail - head);
    tail -= head;
    head = 0;
    while (tail < n && !failed) {
      size_t k = fetch(buffer + tail, kBufferSize - tail);
      if (k == 0) failed = true;
      tail += k;
    }
    if (tail < n) return false;
  }
  std::memcpy(out, buffer + head, n);
  return true;
}

size_t MemoryPictureReader::fetch(uint8_t* out, size_t n) {
  size_t k = std::min(n, left);
  if (k == 0) return 0;  // an empty block may have no address at all
  std::memcpy(out, data, k);
  data += k;
  left -= k;
  return k;
}

uint64_t pictureMemoryLimit() {
  if (memoryLimit == 0) memoryLimit = physicalMemoryHalf();
  return memoryLimit;
}

void setPictureMemoryLimit(uint64_t bytes) { memoryLimit = bytes; }

bool pictureFitsMemory(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  return width * height <= pictureMemoryLimit() / 4;
}

void discardPicture(BitmapObject* bitmap) {
  if (bitmap) DeleteObject(bitmap);
}

BitmapObject* decodePicture(PictureReader& in) {
  uint8_t magic[8];
  if (!in.peek(magic, 3)) return nullptr;
  if (magic[0] == 'B' && magic[1] == 'M') return decodeBmp(in);
  if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return decodeJpeg(in);
  static const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (in.peek(magic, 8) && std::memcmp(magic, pngMagic, 8) == 0) return decodePng(in);
  return nullptr;
}

HBITMAP SHLoadDIBitmap(LPCWSTR path) {
  if (!path) return nullptr;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  BitmapObject* bitmap = nullptr;
  if (!(low == INVALID_FILE_SIZE && high == 0)) {
    FilePictureReader reader(file, (uint64_t(high) << 32) | low);
    bitmap = decodePicture(reader);
  }
  CloseHandle(file);
  if (!bitmap) bitmap = decodePictureWithGdal(path);
  return bitmap;
}
