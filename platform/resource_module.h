// What a module instance holds: the program's resources as C++ data.
#pragma once

#include "platform/platform.h"

struct StringResource {
  UINT id;
  const char16_t* text;
};
struct MenuResource {
  int id;
  MenuTemplate menu;
};
struct AcceleratorResource {
  int id;
  const ACCEL* entries;
  int count;
};
struct ImageResource {
  int id;
  PixelImage image;
};

struct ResourceModule {
  const StringResource* strings;
  int stringCount;
  const MenuResource* menus;
  int menuCount;
  const AcceleratorResource* accelerators;
  int acceleratorCount;
  const DLGTEMPLATE* const* dialogs;  // each carries its resource id
  int dialogCount;
  const ImageResource* bitmaps;
  int bitmapCount;
  const ImageResource* icons;
  int iconCount;
};

// The menu of a module by identifier (null if absent); used by the backends
// to build the command bar.
const MenuTemplate* findMenuResource(HINSTANCE instance, int id);
