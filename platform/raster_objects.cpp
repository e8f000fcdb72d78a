// The raster's objects: bitmaps of COLORREF pixels, pens, brushes, fonts and
// the memory drawing contexts that hold them.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "platform/raster_internal.h"

namespace {

// Every member is flagged stock in the constructor, so hold and letGo never count it and
// DeleteObject returns TRUE without freeing it.
struct StockObjects {
  PenObject blackPen;
  BrushObject whiteBrush;
  BrushObject blackBrush;
  BrushObject nullBrush;
  FontObject systemFont;
  // What a fresh memory context holds: selecting it back means "no bitmap".
  BitmapObject defaultBitmap;
  StockObjects() {
    for (GdiObject* o : std::initializer_list<GdiObject*>{&blackPen, &whiteBrush, &blackBrush, &nullBrush,
                                                          &systemFont, &defaultBitmap})
      o->stock = true;
    whiteBrush.colour = 0x00FFFFFF;
    nullBrush.hollow = true;
    // The default bitmap is one pixel of value 0, so a context left without a bitmap still has a
    // valid 1 x 1 object to hand back.
    defaultBitmap.width = 1;
    defaultBitmap.height = 1;
    defaultBitmap.bitsPerPixel = 1;
    defaultBitmap.pixels.assign(1, 0);
  }
};

// Never destroyed, so other units' static destructors may still use it.
StockObjects& stock() {
  static StockObjects* objects = new StockObjects;
  return *objects;
}

// Only non-stock objects are counted, so stock pens and brushes can be selected into any number of
// contexts.
void hold(GdiObject* object) {
  if (!object->stock) ++object->selections;
}

// True when the object was deleted while selected and is now freed.
bool letGo(GdiObject* object) {
  if (object->stock) return false;
  // The count stops at zero. An object that was never deleted stays alive at zero and is freed
  // later by DeleteObject.
  if (object->selections > 0) --object->selections;
  if (object->selections == 0 && object->deletePending) {
    delete object;
    return true;
  }
  return false;
}

template <class T>
HGDIOBJ swapSelection(T*& slot, T* next, T& fallback) {
  // An empty slot stands for the fallback. Selecting the object already in the slot returns it
  // without counting it twice. A stock object passed as next is stored in the slot, not null.
  T* previous = slot ? slot : &fallback;
  if (previous == next) return previous;
  hold(next);
  slot = next;
  // A freed object must not be handed back: the caller would select it again.
  if (letGo(previous)) return &fallback;
  return previous;
}

// Bitmaps are tied to one context through selectedInto rather than the selection count. Passing
// the default bitmap detaches the current one. Selecting a bitmap held by another context returns
// null and changes nothing.
HGDIOBJ selectBitmap(DcObject* dc, BitmapObject* bitmap) {
  BitmapObject* fallback = &stock().defaultBitmap;
  BitmapObject* previous = dc->bitmap ? dc->bitmap : fallback;
  if (bitmap == fallback) {
    if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
    dc->bitmap = nullptr;
    return previous;
  }
  if (bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;  // one context at a time
  if (dc->bitmap && dc->bitmap != bitmap) dc->bitmap->selectedInto = nullptr;
  dc->bitmap = bitmap;
  bitmap->selectedInto = dc;
  return previous;
}

bool fitsInMemory(size_t bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // If sysconf cannot report the page counts, the size is allowed through. For example, with
  // 4096-byte pages and 1,000,000 pages, a 10000 x 10000 bitmap needs 400,000,000 bytes, which is
  // 97,656 pages, so it fits.
  if (pages <= 0 || pageSize <= 0) return true;
  return bytes / size_t(pageSize) < size_t(pages);
}

}  // namespace

const PenObject& selectedPen(const DcObject* dc) { return dc->pen ? *dc->pen : stock().blackPen; }
const BrushObject& selectedBrush(const DcObject* dc) { return dc->brush ? *dc->brush : stock().whiteBrush; }

BitmapObject* newBitmap(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t count = size_t(width) * size_t(height);
  // This keeps count * sizeof(COLORREF) from wrapping before it is used as a byte size.
  if (count > std::numeric_limits<size_t>::max() / sizeof(COLORREF)) return nullptr;
  // Touching more pages than the machine has would end in the kernel's
  // out-of-memory killer rather than a clean failure.
  if (!fitsInMemory(count * sizeof(COLORREF))) return nullptr;
  try {
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    // On failure the unique_ptr frees the half-built object. The catch turns a throwing
    // make_unique into a null return.
    if (!bitmap->pixels.allocate(count)) return nullptr;
    return bitmap.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void releaseDcSelections(DcObject* dc) {
  if (!dc) return;
  // selectedInto is cleared only when it still points at this context, so another context's tie is
  // left alone.
  if (dc->bitmap && dc->bitmap->selectedInto == dc) dc->bitmap->selectedInto = nullptr;
  dc->bitmap = nullptr;
  // letGo may free a pen, brush or font that was deleted while this context held it, so the slots
  // are nulled afterwards and never read again.
  if (dc->pen) letGo(dc->pen);
  if (dc->brush) letGo(dc->brush);
  if (dc->font) letGo(dc->font);
  dc->pen = nullptr;
  dc->brush = nullptr;
  dc->font = nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
  // A bits-per-pixel of 0 is stored as 32. When bits is given, it is read as width * height
  // COLORREFs with the top byte cleared.
  BitmapObject* bitmap = newBitmap(width, height, bitsPerPixel ? int(bitsPerPixel) : 32);
  if (bitmap && bits) {
    const COLORREF* in = static_cast<const COLORREF*>(bits);
    for (size_t i = 0; i < bitmap->pixels.size(); ++i) bitmap->pixels[i] = in[i] & kColourMask;
  }
  return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return newBitmap(width, height, 32); }

int GetObjectW(HGDIOBJ object, int size, void* out) {
  if (!object || object->kind != GdiObject::Kind::Bitmap) return 0;
  // A null out asks for the size. A buffer smaller than BITMAP gets 0. bmWidthBytes is width * 4,
  // for example 400 for a width of 100.
  if (!out) return int(sizeof(BITMAP));
  if (size < int(sizeof(BITMAP))) return 0;
  auto* bitmap = static_cast<BitmapObject*>(object);
  BITMAP info{};
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  info.bmWidthBytes = bitmap->width * LONG(sizeof(COLORREF));
  info.bmPlanes = 1;
  info.bmBitsPixel = 32;
  info.bmBits = bitmap->pixels.data();
  std::memcpy(out, &info, sizeof info);
  return int(sizeof(BITMAP));
}

HDC CreateCompatibleDC(HDC) { return new (std::nothrow) DcObject; }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Bitmap: return selectBitmap(dc, static_cast<BitmapObject*>(object));
    case GdiObject::Kind::Pen:
      return swapSelection(dc->pen, static_cast<PenObject*>(object), stock().blackPen);
    case GdiObject::Kind::Brush:
      return swapSelection(dc->brush, static_cast<BrushObject*>(object), stock().whiteBrush);
    case GdiObject::Kind::Font:
      return swapSelection(dc->font, static_cast<FontObject*>(object), stock().systemFont);
  }
  return nullptr;
}

BOOL DeleteDC(HDC dc) {
  if (!dc || dc->window) return FALSE;  // a window's context is given back with ReleaseDC
  releaseDcSelections(dc);
  delete dc;
  return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  if (object->stock) return TRUE;
  if (object->kind == GdiObject::Kind::Bitmap) {
    auto* bitmap = static_cast<BitmapObject*>(object);
    // A bitmap is freed at once even while it is selected. Its context is left with no bitmap.
    if (bitmap->selectedInto) bitmap->selectedInto->bitmap = nullptr;
  } else if (object->selections > 0) {
    // A selected pen, brush or font is only marked here. The last letGo frees it.
    object->deletePending = true;
    return TRUE;
  }
  delete object;
  return TRUE;
}

HGDIOBJ GetStockObject(int which) {
  // Kinds not listed, such as the system font and the default bitmap, return null here.
  switch (which) {
    case WHITE_BRUSH: return &stock().whiteBrush;
    case BLACK_BRUSH: return &stock().blackBrush;
    case NULL_BRUSH: return &stock().nullBrush;
    case BLACK_PEN: return &stock().blackPen;
  }
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto* pen = new (std::nothrow) PenObject;
  if (!pen) return nullptr;
  pen->style = style;
  // A width below 1 is raised to 1, so 0 and -3 both become 1.
  pen->width = std::max(width, 1);
  pen->colour = colour & kColourMask;
  return pen;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* brush = new (std::nothrow) BrushObject;
  if (!brush) return nullptr;
  brush->colour = colour & kColourMask;
  return brush;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!dc) return CLR_INVALID;
  // Returns the previous colour, or CLR_INVALID for a null context.
  return std::exchange(dc->textColour, colour & kColourMask);
}

int SetBkMode(HDC dc, int mode) {
  // Any mode other than TRANSPARENT or OPAQUE returns 0 and leaves the context unchanged.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

BOOL setWaitForPixels(HDC dc, BOOL wait) {
  if (!dc) return FALSE;
  // Any nonzero BOOL turns waiting on.
  dc->waitForPixels = wait != FALSE;
  return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->bkColour, colour & kColourMask);
}
