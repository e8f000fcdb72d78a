// The raster's objects, for the platform's own units (windows, pictures,
// backends). The program sees only the handles of platform.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

struct GdiObject {
  enum class Kind { Bitmap, Pen, Brush, Font };
  explicit GdiObject(Kind k) : kind(k) {}
  virtual ~GdiObject() = default;
  Kind kind;
  bool stock = false;          // stock objects are never deleted
  int selections = 0;          // drawing contexts holding this pen, brush or font
  bool deletePending = false;  // deleted while selected: freed when let go
};

// a / b rounded down, for b > 0; wide enough for coordinates times extents.
inline int64_t floorDiv(__int128 a, int64_t b) {
  __int128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return int64_t(q);
}

// The colour bits of a COLORREF; the raster keeps its top byte clear.
constexpr COLORREF kColourMask = 0x00FFFFFF;
// The pixel memory of a bitmap, all zero when allocated. Large blocks come
// straight from the kernel, in huge pages where it has them: their pages are
// zero already, so a canvas costs no pass of zeros before a decoder fills it,
// and a few hundred faults instead of tens of thousands.
class PixelStore {
 public:
  using value_type = COLORREF;
  using iterator = COLORREF*;
  using const_iterator = const COLORREF*;
  PixelStore() = default;
  ~PixelStore() { release(); }
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;

  // count zero pixels; false (and empty) when memory runs out.
  bool allocate(size_t count) noexcept;
  // As std::vector's: throw std::bad_alloc when memory runs out.
  void assign(size_t count, COLORREF value);
  void assign(const COLORREF* first, const COLORREF* last);

  COLORREF* data() { return block; }
  const COLORREF* data() const { return block; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  COLORREF* begin() { return block; }
  COLORREF* end() { return block + count_; }
  const COLORREF* begin() const { return block; }
  const COLORREF* end() const { return block + count_; }
  COLORREF& operator[](size_t i) { return block[i]; }
  const COLORREF& operator[](size_t i) const { return block[i]; }
  bool operator==(const PixelStore& other) const;
  bool operator==(const std::vector<COLORREF>& other) const;
  operator std::vector<COLORREF>() const { return std::vector<COLORREF>(begin(), end()); }

  // Maps in the pages of pixels [first, first + n) ahead of their first
  // write, so another thread can take the faults while a decoder works.
  void prefault(size_t first, size_t n) const;

 private:
  void release() noexcept;
  COLORREF* block = nullptr;
  size_t count_ = 0;
  void* mapping = nullptr;  // non-null: block lies in this mapping
  size_t mappingBytes = 0;
};

// The file a picture was decoded from, as it was then: a reload can decode it
// again into the same pixels while the file is unchanged.
struct PictureSource {
  bool known = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified[2] = {0, 0}, changed[2] = {0, 0};  // seconds, nanoseconds
  bool operator==(const PictureSource&) const = default;
};

class TiledPixels;
struct TiledPixelsDeleter {
  void operator()(TiledPixels* tiles) const;
};

// Pixels are COLORREF values (0x00BBGGRR), rows top first, width * height;
// a map too large for memory has no pixels of its own but tiles (see
// tiled_bitmap.h), and every raster operation works on it tile by tile.
struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;  // as asked at creation; storage is always 32 bits
  PixelStore pixels;
  PictureSource source;  // set by the picture loader only
  std::unique_ptr<TiledPixels, TiledPixelsDeleter> tiles;
  DcObject* selectedInto = nullptr;
  COLORREF* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
  const COLORREF* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(Kind::Brush) {}
  COLORREF colour = 0;
  bool hollow = false;  // NULL_BRUSH
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(Kind::Font) {}
  int pixelHeight = 11;
};

struct DcObject {
  BitmapObject* bitmap = nullptr;  // null: nothing to draw on
  PenObject* pen = nullptr;        // defaults to the stock black pen
  BrushObject* brush = nullptr;    // defaults to the stock white brush
  FontObject* font = nullptr;      // defaults to the system font
  COLORREF textColour = 0;
  COLORREF bkColour = 0x00FFFFFF;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  bool waitForPixels = false;  // copies from a tiled map wait for tiles not in
  HWND window = nullptr;       // set for a window's drawing context
};

// The halftone mode's shrinking stretch of destination columns [colLo, colHi)
// and rows [rowLo, rowHi), those the plain stretch would draw; false (and
// nothing drawn) where the plain stretch is to run instead.
bool halftoneStretch(BitmapObject* dst, const BitmapObject* source, int colLo, int colHi, int rowLo,
                     int rowHi, int x, int width, int srcX, int srcWidth, int y, int height, int srcY,
                     int srcHeight, bool invert);

// A turned copy (PlgBlt's): destination pixel centre (x, y) reads the source
// at (sourceX, sourceY) + [dudx dudy; dvdx dvdy] (x - originX, y - originY),
// for destination pixels [colLo, colHi) x [rowLo, rowHi) on the bitmap, from
// source pixels [x0, x1) x [y0, y1) (cut to the bitmap); a pixel whose point
// falls outside stays. Blends four pixels with `halftone`, else takes one.
struct TurnedCopy {
  double originX = 0, originY = 0;
  double sourceX = 0, sourceY = 0;
  double dudx = 1, dudy = 0, dvdx = 0, dvdy = 1;
  int colLo = 0, colHi = 0, rowLo = 0, rowHi = 0;
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
bool turnedCopy(BitmapObject* dst, const BitmapObject* source, const TurnedCopy& copy, bool halftone);

// Allocates a bitmap; null when the size is not positive or memory runs out.
BitmapObject* newBitmap(int width, int height, int bitsPerPixel);

// Lets go of everything a drawing context holds (bitmap, pen, brush, font),
// back to the defaults. Call it before deleting a DcObject that was not made
// by CreateCompatibleDC (a window's context); DeleteDC does it itself.
void releaseDcSelections(DcObject* dc);

// The pen and brush a context draws with: its own, else the stock ones.
const PenObject& selectedPen(const DcObject* dc);
const BrushObject& selectedBrush(const DcObject* dc);

// Fills the part of [left, right) x [top, bottom) that lies on the bitmap.
void fillClipped(BitmapObject* bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
                 COLORREF colour);
