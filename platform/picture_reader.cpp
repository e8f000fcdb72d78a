// The picture decoders' common ground: the byte streams they read, the
// memory a picture may take, and the bitmap they fill.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/picture_internal.h"
#include "platform/tiled_bitmap.h"

namespace {

// Falls back to 1 GiB when sysconf cannot report the machine's memory.
uint64_t physicalMemoryHalf() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return uint64_t(1) << 30;
  return uint64_t(pages) * uint64_t(pageSize) / 2;
}

// A plain global: the first pictureMemoryLimit call sets it, and setPictureMemoryLimit overrides
// it.
uint64_t memoryLimit = 0;  // 0: not yet decided

}  // namespace

// Once a fetch returns nothing, failed sticks, and every later refill returns false without
// fetching again.
bool PictureReader::refill() {
  if (failed) return false;
  head = 0;
  tail = fetch(buffer, kBufferSize);
  if (tail == 0) failed = true;
  return tail > 0;
}

// Buffered bytes are served first. A remaining request of at least the buffer size is fetched
// straight into the caller's memory, and anything smaller refills the buffer. The count returned
// may be short, and consumed advances only by what was delivered.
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

// Drops buffered bytes directly. Beyond them, data is read through a 4096-byte scratch block, and
// the skip fails as soon as the stream runs short.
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

// Reads from base at the offset without touching data, left or the buffer.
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

namespace {
thread_local bool tooLargeSeen = false;
}

// Sizes of zero or above INT32_MAX are refused without setting the flag. Under that bound,
// width*height*4 cannot overflow 64 bits. Only a refusal by the memory limit or the window budget
// marks tooLargeSeen, and only for this thread.
bool pictureFitsMemory(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (width * height <= pictureMemoryLimit() / 4 && width * height * 4 <= pictureWindowBudget()) return true;
  tooLargeSeen = true;
  return false;
}

bool takePictureTooLarge() { return std::exchange(tooLargeSeen, false); }

void discardPicture(BitmapObject* bitmap) {
  if (bitmap) DeleteObject(bitmap);
}

// A reload is accepted only with identical dimensions and a decode that leaves clean pixels when
// cut. A new bitmap is made once, and repeated calls return that same bitmap.
BitmapObject* PictureTarget::bitmapFor(int width, int height, bool cleanWhenCut) {
  if (!pictureFitsMemory(uint64_t(width), uint64_t(height))) return nullptr;
  if (reused) {
    if (!cleanWhenCut || reused->width != width || reused->height != height) return nullptr;
    return reused;
  }
  if (!made) made = newBitmap(width, height, 32);
  return made;
}

// Frees made only if take() has not handed it out; a reused bitmap is never freed here.
PictureTarget::~PictureTarget() {
  stopWarming();
  discardPicture(made);
}

void PictureTarget::warmAhead() {
  constexpr size_t kStep = size_t(2) << 20;  // pixels: 8 MB a step
  // Warms only a new bitmap of at least one step (2 Mi pixels, 8 MB), and starts at most one
  // thread.
  if (!made || warmer.joinable() || made->pixels.size() < kStep) return;
  const BitmapObject* bitmap = made;
  try {
    // The thread uses this object, so stopWarming must join it before the target goes away; both
    // the destructor and take call it first.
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
  // Clearing made keeps the destructor from freeing the bitmap just returned.
  BitmapObject* out = reused ? reused : made;
  made = nullptr;
  return out;
}
