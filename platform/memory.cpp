// Local memory blocks on the C heap.
#include <cstdlib>

#include "platform/platform.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-byte request still gets a block of its own.
  const SIZE_T size = bytes ? bytes : 1;
  return (flags & LMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size);
}

HLOCAL LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}
