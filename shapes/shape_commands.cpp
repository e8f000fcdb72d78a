// The Shape menu's load: files, chooser, messages, then the drawing.
#include "shapes/shape_commands.h"

#include <string>

#include "core/dialogs.h"
#include "core/shape_settings.h"
#include "shapes/shape_reader.h"
#include "shapes/shape_render.h"

namespace {

// The path with its last three characters, whatever they are, replaced.
std::u16string siblingName(LPCWSTR path, const char16_t* extension) {
  std::u16string name(path);
  name.resize(name.size() >= 3 ? name.size() - 3 : 0);
  return name + extension;
}

void chooseShapeFileFrom(HWND dialog) { chooseShapeFile(dialog); }

}  // namespace

bool loadShapeLayer(HWND owner, LPCWSTR path) {
  FileImage shp, shx, dbf, cpg;
  if (!readWholeFile(path, shp) || !readWholeFile(siblingName(path, u"shx").c_str(), shx) ||
      !readWholeFile(siblingName(path, u"dbf").c_str(), dbf))
    return false;
  ShapefileImages images{shp.data, shp.size, shx.data, shx.size, dbf.data, dbf.size};
  // A code page file names one encoding; anything longer is not one.
  constexpr DWORD cpgLimit = 4096;
  if (readWholeFile(siblingName(path, u"cpg").c_str(), cpg, cpgLimit)) {
    images.cpg = cpg.data;
    images.cpgSize = cpg.size;
  }
  ShapefileSet set;
  switch (readShapefileSet(images, set)) {
    case ShapefileCheck::ok: break;
    case ShapefileCheck::wrongShxHeader:
      MessageBoxW(owner, u"Wrong SHX header!", u"Shape file", MB_OK);
      return false;
    case ShapefileCheck::wrongRecordSize:
      MessageBoxW(owner, u"Wrong SHP record size!", u"Shape file", MB_OK);
      return false;
  }
  return drawShapeLayer(owner, set);
}

bool chooseShapeFile(HWND owner) {
  if (!chooseFile(owner, u"(*.shp)\0*.shp\0", shapePath, OFN_EXPLORER | OFN_CREATEPROMPT)) {
    MessageBoxW(owner, u"can't find shape files", u"Error", MB_OK);
    return false;
  }
  if (!loadShapeLayer(owner, shapePath)) {
    MessageBoxW(owner, u"can't read shape files", u"Error", MB_OK);
    return false;
  }
  return true;
}

INT_PTR ShapeLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return confirmDialog(dialog, message, wParam, chooseShapeFileFrom);
}
