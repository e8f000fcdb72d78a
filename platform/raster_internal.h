// The raster's objects, for the platform's own units (windows, pictures,
// backends). The program sees only the handles of platform.h.
#pragma once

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

// Pixels are COLORREF values (0x00BBGGRR), rows top first, width * height.
struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;  // as asked at creation; storage is always 32 bits
  std::vector<COLORREF> pixels;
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
  HWND window = nullptr;  // set for a window's drawing context
};

// The halftone mode's shrinking stretch of destination columns [colLo, colHi)
// and rows [rowLo, rowHi), those the plain stretch would draw; false (and
// nothing drawn) where the plain stretch is to run instead.
bool halftoneStretch(BitmapObject* dst, const BitmapObject* source, int colLo, int colHi, int rowLo,
                     int rowHi, int x, int width, int srcX, int srcWidth, int y, int height, int srcY,
                     int srcHeight, bool invert);

// Allocates a bitmap; null when the size is not positive or memory runs out.
BitmapObject* newBitmap(int width, int height, int bitsPerPixel);

// Lets go of everything a drawing context holds (bitmap, pen, brush, font),
// back to the defaults. Call it before deleting a DcObject that was not made
// by CreateCompatibleDC (a window's context); DeleteDC does it itself.
void releaseDcSelections(DcObject* dc);
