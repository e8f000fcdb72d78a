// Picture files of any content: the loader must refuse or decode, never read
// or write outside its buffers.
#include <cstddef>
#include <cstdint>

#include "platform/picture_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = (setPictureMemoryLimit(uint64_t(16) << 20), true);
  (void)limited;
  MemoryPictureReader reader(data, size);
  BitmapObject* bitmap = decodePicture(reader);
  if (bitmap && bitmap->pixels.size() != size_t(bitmap->width) * size_t(bitmap->height)) __builtin_trap();
  discardPicture(bitmap);
  return 0;
}
