// The Shape menu's load: files, chooser, messages, then the drawing.
#include "shapes/shape_commands.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/dialogs.h"
#include "core/shape_settings.h"
#include "map/map_projection.h"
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

// Mapped, not copied: a set of large files costs memory only for the pages
// the walk touches, and a bad index is refused before the others are read.
struct MappedFile {
  BYTE* data = nullptr;
  DWORD size = 0;
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data) unmapWholeFile(data);
  }
  bool map(LPCWSTR path) {
    data = mapWholeFile(path, &size);
    return data != nullptr;
  }
  bool cutShort() const { return data && mappedFileCutShort(data); }
};

}  // namespace

bool loadShapeImages(HWND owner, const ShapefileImages& images, const BYTE* prj, DWORD prjSize) {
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
  // A layer in a projected system (UTM and the like) is drawn in longitude
  // and latitude, like the map and the GPS.
  std::vector<BYTE> converted;
  // An empty .prj says no more than a missing one.
  const bool hasPrj = prj && std::any_of(prj, prj + prjSize, [](BYTE b) { return b > ' '; });
  if (hasPrj && !isGeographicPrj(prj, prjSize)) {
    LonLatConversion conversion;
    std::string text(reinterpret_cast<const char*>(prj), prjSize);
    if (!conversion.open(text.c_str())) {
      MessageBoxW(owner, u"The coordinate system in the prj file can't be converted to longitude/latitude.",
                  u"Shapefile", MB_OK);
      return false;
    }
    convertShapesToLonLat(set, conversion, converted);
  } else if (!hasPrj && !boxIsLonLat(set)) {
    MessageBoxW(owner,
                u"This layer is not in longitude/latitude: its box runs past 180 degrees of longitude or 90 "
                u"of latitude, and there is no prj file to say what it is in.",
                u"Shapefile", MB_OK);
    return false;
  }
  return drawShapeLayer(owner, set);
}

bool loadShapeLayer(HWND owner, LPCWSTR path) {
  MappedFile shp, shx, dbf;
  FileImage cpg, prj;
  if (!shp.map(path)) return false;
  for (auto [extension, image] : {std::pair{u"shx", &shx}, {u"dbf", &dbf}}) {
    std::u16string wanted = siblingName(path, extension), found;
    if (!findFileIgnoringCase(wanted.c_str(), found)) {
      std::u16string text = u"can't find " + wanted.substr(wanted.find_last_of(u'/') + 1) +
                            u" (in any letter case) beside the shp file";
      MessageBoxW(owner, text.c_str(), u"Shape file", MB_OK);
      return false;
    }
    if (!image->map(found.c_str())) return false;
  }
  ShapefileImages images{shp.data, shp.size, shx.data, shx.size, dbf.data, dbf.size};
  // A code page file names one encoding; anything longer is not one.
  constexpr DWORD cpgLimit = 4096;
  std::u16string found;
  if (findFileIgnoringCase(siblingName(path, u"cpg").c_str(), found) &&
      readWholeFile(found.c_str(), cpg, cpgLimit)) {
    images.cpg = cpg.data;
    images.cpgSize = cpg.size;
  }
  // A coordinate system's text is a few KB at most.
  constexpr DWORD prjLimit = 64 * 1024;
  const bool hasPrj = findFileIgnoringCase(siblingName(path, u"prj").c_str(), found) &&
                      readWholeFile(found.c_str(), prj, prjLimit);
  const bool drawn = loadShapeImages(owner, images, hasPrj ? prj.data : nullptr, hasPrj ? prj.size : 0);
  // A file cut short while it was read (another program truncating it) read
  // as zeros from there on: the layer is not what the files hold.
  if (shp.cutShort() || shx.cutShort() || dbf.cutShort()) return false;
  return drawn;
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
