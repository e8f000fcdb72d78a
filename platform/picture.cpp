// SHLoadDIBitmap: opens the file and hands it to the decoder its first bytes name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/picture_gdal.h"
#include "platform/picture_internal.h"
#include "platform/platform.h"
#include "platform/utf8.h"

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
  FilePictureReader(int f, uint64_t length) : PictureReader(length), fd(f) {}

 protected:
  size_t fetch(uint8_t* out, size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd, out, std::min<size_t>(n, size_t(1) << 30));
      if (got >= 0) return size_t(got);
      if (errno != EINTR) return 0;
    }
  }

  size_t fetchAt(uint64_t offset, uint8_t* out, size_t n) override {
    size_t done = 0;
    while (done < n) {
      const ssize_t got =
          pread(fd, out + done, std::min<size_t>(n - done, size_t(1) << 30), off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += size_t(got);
    }
    return done;
  }

 private:
  int fd;
};

// An open picture file and what it is, closed when it goes.
struct OpenPicture {
  explicit OpenPicture(LPCWSTR path) {
    if (!path) return;
    const std::string name = utf16ToUtf8(path);
    if (name.empty()) return;
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    source.known = true;
    source.device = uint64_t(st.st_dev);
    source.inode = uint64_t(st.st_ino);
    source.size = uint64_t(st.st_size);
    source.modified[0] = st.st_mtim.tv_sec, source.modified[1] = st.st_mtim.tv_nsec;
    source.changed[0] = st.st_ctim.tv_sec, source.changed[1] = st.st_ctim.tv_nsec;
  }
  ~OpenPicture() {
    if (fd >= 0) close(fd);
  }
  OpenPicture(const OpenPicture&) = delete;
  OpenPicture& operator=(const OpenPicture&) = delete;

  int fd = -1;
  PictureSource source;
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

size_t MemoryPictureReader::fetchAt(uint64_t offset, uint8_t* out, size_t n) {
  if (offset >= size()) return 0;
  size_t k = size_t(std::min<uint64_t>(n, size() - offset));
  std::memcpy(out, base + offset, k);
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

BitmapObject* PictureTarget::bitmapFor(int width, int height, bool cleanWhenCut) {
  if (!pictureFitsMemory(uint64_t(width), uint64_t(height))) return nullptr;
  if (reused) {
    if (!cleanWhenCut || reused->width != width || reused->height != height) return nullptr;
    return reused;
  }
  if (!made) made = newBitmap(width, height, 32);
  return made;
}

PictureTarget::~PictureTarget() {
  stopWarming();
  discardPicture(made);
}

void PictureTarget::warmAhead() {
  constexpr size_t kStep = size_t(2) << 20;  // pixels: 8 MB a step
  if (!made || warmer.joinable() || made->pixels.size() < kStep) return;
  const BitmapObject* bitmap = made;
  try {
    warmer = std::thread([this, bitmap] {
      for (size_t at = 0; at < bitmap->pixels.size() && !warmed.load(std::memory_order_relaxed); at += kStep)
        bitmap->pixels.prefault(at, kStep);
    });
  } catch (const std::system_error&) {
    // The decoder takes the faults itself.
  }
}

void PictureTarget::stopWarming() {
  warmed = true;
  if (warmer.joinable()) warmer.join();
}

BitmapObject* PictureTarget::take() {
  stopWarming();
  BitmapObject* out = reused ? reused : made;
  made = nullptr;
  return out;
}

bool decodePicture(PictureReader& in, PictureTarget& out) {
  uint8_t magic[8];
  if (!in.peek(magic, 3)) return false;
  if (magic[0] == 'B' && magic[1] == 'M') return decodeBmp(in, out);
  if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return decodeJpeg(in, out);
  static const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (in.peek(magic, 8) && std::memcmp(magic, pngMagic, 8) == 0) return decodePng(in, out);
  return false;
}

BitmapObject* decodePicture(PictureReader& in) {
  PictureTarget target;
  return decodePicture(in, target) ? target.take() : nullptr;
}

HBITMAP SHLoadDIBitmap(LPCWSTR path) {
  OpenPicture file(path);
  if (!file.source.known) return nullptr;
  FilePictureReader reader(file.fd, file.source.size);
  BitmapObject* bitmap = decodePicture(reader);
  if (bitmap) bitmap->source = file.source;
  if (!bitmap) bitmap = decodePictureWithGdal(path);
  return bitmap;
}

bool reloadPicture(HBITMAP bitmap, LPCWSTR path) {
  if (!bitmap || bitmap->kind != GdiObject::Kind::Bitmap) return false;
  auto* target = static_cast<BitmapObject*>(static_cast<GdiObject*>(bitmap));
  if (!target->source.known) return false;
  OpenPicture file(path);
  if (!file.source.known || !(file.source == target->source)) return false;
  FilePictureReader reader(file.fd, file.source.size);
  PictureTarget into(target);
  return decodePicture(reader, into);
}
