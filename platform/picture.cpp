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
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"

namespace {

class FilePictureReader : public PictureReader {
 public:
  FilePictureReader(int f, uint64_t length) : PictureReader(length), fd(f) {}

 protected:
  size_t fetch(uint8_t* out, size_t n) override {
    for (;;) {
      // Each read asks for at most 1 GiB; a call cut short by a signal (EINTR) is retried, and any
      // other error returns 0, which looks the same as end of file.
      const ssize_t got = ::read(fd, out, std::min<size_t>(n, size_t(1) << 30));
      if (got >= 0) return size_t(got);
      if (errno != EINTR) return 0;
    }
  }

  // Uses pread, so the descriptor's own offset is left alone. Short reads are continued until n
  // bytes are in; the count comes back short only at end of file or on an error.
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
PictureSource sourceOf(int fd) {
  // Left unknown unless the descriptor is open and names a regular file. Device, inode, size and
  // both change times together stamp which file, as it stood, a bitmap came from.
  PictureSource source;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return source;
  source.known = true;
  source.device = uint64_t(st.st_dev);
  source.inode = uint64_t(st.st_ino);
  source.size = uint64_t(st.st_size);
  source.modified[0] = st.st_mtim.tv_sec, source.modified[1] = st.st_mtim.tv_nsec;
  source.changed[0] = st.st_ctim.tv_sec, source.changed[1] = st.st_ctim.tv_nsec;
  return source;
}

// Owns the descriptor for one call. fd stays -1, and source stays unknown, when the path is null,
// converts to an empty string, or cannot be opened.
struct OpenPicture {
  explicit OpenPicture(LPCWSTR path) {
    if (!path) return;
    const std::string name = utf16ToUtf8(path);
    if (name.empty()) return;
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    source = sourceOf(fd);
  }
  ~OpenPicture() {
    if (fd >= 0) close(fd);
  }
  // Not copyable, so the descriptor is closed exactly once.
  OpenPicture(const OpenPicture&) = delete;
  OpenPicture& operator=(const OpenPicture&) = delete;

  int fd = -1;
  PictureSource source;
};

}  // namespace

PictureFormat pictureFormatOf(const uint8_t* m, size_t n) {
  static const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A match needs 2 bytes for BMP, 3 for JPEG and 8 for PNG; fewer bytes give Unknown.
  if (n >= 2 && m[0] == 'B' && m[1] == 'M') return PictureFormat::Bmp;
  if (n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF) return PictureFormat::Jpeg;
  if (n >= 8 && std::memcmp(m, pngMagic, 8) == 0) return PictureFormat::Png;
  return PictureFormat::Unknown;
}

bool decodePicture(PictureReader& in, PictureTarget& out) {
  uint8_t magic[8];
  // A file too short for the PNG signature may still start like the others.
  const size_t n = in.peek(magic, 8) ? 8 : in.peek(magic, 3) ? 3 : 0;
  switch (pictureFormatOf(magic, n)) {
    case PictureFormat::Bmp: return decodeBmp(in, out);
    case PictureFormat::Jpeg: return decodeJpeg(in, out);
    case PictureFormat::Png: return decodePng(in, out);
    case PictureFormat::Unknown: break;
  }
  return false;
}

BitmapObject* decodePicture(PictureReader& in) {
  PictureTarget target;
  return decodePicture(in, target) ? target.take() : nullptr;
}

// Opens the file only to stat it; a file that cannot be opened gives an unknown source.
PictureSource pictureSourceOf(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  PictureSource source = sourceOf(fd);
  if (fd >= 0) close(fd);
  return source;
}

HBITMAP SHLoadDIBitmap(LPCWSTR path) {
  OpenPicture file(path);
  if (!file.source.known) return nullptr;
  FilePictureReader reader(file.fd, file.source.size);
  // Called once before decoding and its result dropped, so the value taken after decoding comes
  // from this file's attempt only.
  takePictureTooLarge();
  BitmapObject* bitmap = decodePicture(reader);
  // Only a bitmap decoded here gets the file's stamp.
  if (bitmap) bitmap->source = file.source;
  // A BMP, PNG or JPEG too large to hold whole is read by windows.
  if (!bitmap) bitmap = decodePictureWithGdal(path, takePictureTooLarge());
  return bitmap;
}

bool reloadPicture(HBITMAP bitmap, LPCWSTR path) {
  if (!bitmap || bitmap->kind != GdiObject::Kind::Bitmap) return false;
  auto* target = static_cast<BitmapObject*>(static_cast<GdiObject*>(bitmap));
  if (!target->source.known) return false;
  OpenPicture file(path);
  // Reloads only when the file's stamp equals the one kept on the bitmap; otherwise nothing is
  // read.
  if (!file.source.known || !(file.source == target->source)) return false;
  // A map read by windows holds no pixels of its own: forgetting the
  // drawing shows the file again.
  if (TiledPixels* tiles = tiledPixels(target)) {
    tiles->discardDrawing();
    return true;
  }
  FilePictureReader reader(file.fd, file.source.size);
  // Decodes into the existing bitmap object rather than a new one.
  PictureTarget into(target);
  return decodePicture(reader, into);
}
