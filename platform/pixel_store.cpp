// Bitmap pixel memory: small blocks from the C heap, large ones mapped.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/large_pages.h"
#include "platform/raster_internal.h"

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this a bitmap (a marker, the screen) stays on the heap.
constexpr size_t kMappedFrom = size_t(4) << 20;

}  // namespace

bool PixelStore::allocate(size_t count) noexcept {
  release();
  if (count == 0) return true;
  if (count > SIZE_MAX / sizeof(COLORREF)) return false;
  const size_t bytes = count * sizeof(COLORREF);
  if (bytes < kMappedFrom) {
    block = static_cast<COLORREF*>(std::calloc(count, sizeof(COLORREF)));
    if (!block) return false;
    count_ = count;
    return true;
  }
  // One huge page more than needed, so the block can start on a huge page.
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded > SIZE_MAX - kHugePage) return false;
  const size_t length = rounded + kHugePage;
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  adviseLargePages(reinterpret_cast<void*>(start), rounded);
  mapping = map;
  mappingBytes = length;
  block = reinterpret_cast<COLORREF*>(start);
  count_ = count;
  return true;
}

void PixelStore::release() noexcept {
  if (mapping)
    munmap(mapping, mappingBytes);
  else
    std::free(block);
  mapping = nullptr;
  mappingBytes = 0;
  block = nullptr;
  count_ = 0;
}

void PixelStore::assign(size_t count, COLORREF value) {
  if (!allocate(count)) throw std::bad_alloc();
  if (value != 0) std::fill(begin(), end(), value);
}

void PixelStore::assign(const COLORREF* first, const COLORREF* last) {
  const size_t count = size_t(last - first);
  if (!allocate(count)) throw std::bad_alloc();
  if (count) std::memcpy(block, first, count * sizeof(COLORREF));
}

bool PixelStore::operator==(const PixelStore& other) const {
  return count_ == other.count_ && std::equal(begin(), end(), other.begin());
}

bool PixelStore::operator==(const std::vector<COLORREF>& other) const {
  return count_ == other.size() && std::equal(begin(), end(), other.begin());
}

void PixelStore::prefault(size_t first, size_t n) const {
  if (!mapping || first >= count_) return;
  n = std::min(n, count_ - first);
  // Whole pages inside the range: the kernel wants a page-aligned start.
  uintptr_t from = reinterpret_cast<uintptr_t>(block + first);
  uintptr_t to = reinterpret_cast<uintptr_t>(block + first + n);
  const uintptr_t page = 4096;
  from = (from + page - 1) & ~(page - 1);
  to &= ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
