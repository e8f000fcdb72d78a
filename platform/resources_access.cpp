// Resources of a module instance: strings, icons, bitmaps, accelerators,
// menus and dialog templates, all C++ data (see resource_module.h).
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>

#include "platform/raster_internal.h"
#include "platform/resource_module.h"
#include "platform/windows_internal.h"

namespace {

// Handles to icons, accelerator tables and resource entries stay valid for
// the whole run, one object per module and identifier.
struct ResourceCache {
  // The map owns each IconObject through a unique_ptr, so the raw pointer handed out as the handle
  // stays put when later entries are added or the map rebalances.
  std::map<std::pair<HINSTANCE, int>, std::unique_ptr<IconObject>> icons;
  std::map<std::pair<HINSTANCE, int>, std::unique_ptr<AcceleratorObject>> accelerators;
  // The key carries the type number as well, so one identifier used for, say, both a dialog and a
  // menu gives two separate entries.
  std::map<std::tuple<HINSTANCE, int, int>, std::unique_ptr<ResourceEntry>> entries;
};

// A function-local static, built on the first call and kept until the program ends, which is what
// keeps every cached handle alive.
ResourceCache& cache() {
  static ResourceCache instance;
  return instance;
}

// -1 for a name given as text: the program names every resource by number.
int resourceId(LPCWSTR name) {
  // Integer identifiers arrive packed in the pointer value, so MAKEINTRESOURCE(101) yields 101; a
  // null name also gives -1, which every caller refuses.
  return name && IS_INTRESOURCE(name) ? int(reinterpret_cast<uintptr_t>(name)) : -1;
}

// A linear scan where the first match wins, so a duplicate identifier can never be reached; a null
// array gives null whatever the count.
const ImageResource* findImage(const ImageResource* images, int count, int id) {
  for (int i = 0; i < count && images; ++i)
    if (images[i].id == id) return &images[i];
  return nullptr;
}

const AcceleratorResource* findAccelerators(HINSTANCE instance, int id) {
  for (int i = 0; i < instance->acceleratorCount; ++i)
    if (instance->accelerators[i].id == id) return &instance->accelerators[i];
  return nullptr;
}

// Null slots in the dialog table are skipped rather than dereferenced.
const DLGTEMPLATE* findDialog(HINSTANCE instance, int id) {
  for (int i = 0; i < instance->dialogCount; ++i)
    if (instance->dialogs[i] && instance->dialogs[i]->resourceId == id) return instance->dialogs[i];
  return nullptr;
}

// The stored identifier is unsigned and is compared as int, the form resourceId produces.
const char16_t* findString(HINSTANCE instance, int id) {
  for (int i = 0; i < instance->stringCount; ++i)
    if (int(instance->strings[i].id) == id) return instance->strings[i].text;
  return nullptr;
}

}  // namespace

// Unlike the finders above, which expect their callers to have checked the instance, this one is
// public and checks for null itself.
const MenuTemplate* findMenuResource(HINSTANCE instance, int id) {
  if (!instance) return nullptr;
  for (int i = 0; i < instance->menuCount; ++i)
    if (instance->menus[i].id == id) return &instance->menus[i].menu;
  return nullptr;
}

// A missing entry leaves the buffer as it was.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  // Zero is returned for every refusal, which is also what an empty string yields.
  if (!instance || !buffer || bufferMax <= 0) return 0;
  const char16_t* text = findString(instance, int(id));
  if (!text) return 0;
  // Copies at most bufferMax - 1 characters to leave room for the terminator: a 10-character
  // string into a 5-character buffer copies 4 and returns 4.
  size_t n = std::min(std::char_traits<char16_t>::length(text), size_t(bufferMax - 1));
  std::copy_n(text, n, buffer);
  buffer[n] = 0;
  return int(n);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  int id = resourceId(name);
  if (!instance || id < 0) return nullptr;
  const ImageResource* image = findImage(instance->icons, instance->iconCount, id);
  if (!image) return nullptr;
  // operator[] makes an empty slot on the first lookup; it is filled once, so every later load of
  // the same icon returns the same handle.
  auto& slot = cache().icons[{instance, id}];
  if (!slot) slot = std::make_unique<IconObject>(IconObject{id, image->image});
  return slot.get();
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  int id = resourceId(name);
  if (!instance || id < 0) return nullptr;
  const ImageResource* image = findImage(instance->bitmaps, instance->bitmapCount, id);
  if (!image || !image->image.pixels) return nullptr;
  // Bitmaps are not cached: each call makes a new 32-bit bitmap and copies width times height
  // COLORREF values into it.
  BitmapObject* bitmap = newBitmap(image->image.width, image->image.height, 32);
  if (!bitmap) return nullptr;
  std::memcpy(bitmap->pixels.data(), image->image.pixels,
              size_t(image->image.width) * size_t(image->image.height) * sizeof(COLORREF));
  return bitmap;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  int id = resourceId(name);
  if (!instance || id < 0) return nullptr;
  const AcceleratorResource* table = findAccelerators(instance, id);
  if (!table) return nullptr;
  auto& slot = cache().accelerators[{instance, id}];
  if (!slot) {
    slot = std::make_unique<AcceleratorObject>();
    // A negative count is taken as an empty table.
    slot->entries.assign(table->entries, table->entries + std::max(table->count, 0));
  }
  return slot.get();
}

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
  int id = resourceId(name);
  int typeId = resourceId(type);
  // Both the name and the type have to be numeric.
  if (!instance || id < 0 || typeId < 0) return nullptr;
  const void* data = nullptr;
  // RT_ constants are compared as pointers, which matches because integer resource types travel in
  // the pointer value; an unlisted type leaves data null and so returns null.
  if (type == RT_DIALOG) {
    data = findDialog(instance, id);
  } else if (type == RT_MENU) {
    data = findMenuResource(instance, id);
  } else if (type == RT_BITMAP) {
    if (const ImageResource* image = findImage(instance->bitmaps, instance->bitmapCount, id))
      data = &image->image;
  } else if (type == RT_ICON) {
    if (const ImageResource* image = findImage(instance->icons, instance->iconCount, id))
      data = &image->image;
  } else if (type == RT_ACCELERATOR) {
    data = findAccelerators(instance, id);
  } else if (type == RT_STRING) {
    data = findString(instance, id);
  }
  if (!data) return nullptr;
  // Keyed by type as well as identifier, so the handle for a menu and the one for a dialog of the
  // same number differ.
  auto& slot = cache().entries[{instance, typeId, id}];
  if (!slot) slot = std::make_unique<ResourceEntry>(ResourceEntry{type, id, data});
  return slot.get();
}

// The global handle is just the data pointer kept in the entry, which is why locking returns it
// unchanged.
HGLOBAL LoadResource(HINSTANCE, HRSRC resource) { return resource ? resource->data : nullptr; }

const void* LockResource(HGLOBAL resource) { return resource; }
