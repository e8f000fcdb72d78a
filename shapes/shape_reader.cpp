// Reading a shapefile set: the three files mapped whole, the index tests, the
// table header and the walks over the records.
#include "shapes/shape_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "app/dialogs.h"
#include "shapes/shape_render.h"

static_assert(std::endian::native == std::endian::little, "the images are read as little-endian");

WCHAR shapePath[260] = u"home.shp";

namespace {

constexpr int32_t maxRecordCount = 256000000;
// A code page file names one encoding; anything longer is not one.
constexpr DWORD cpgLimit = 4096;

// Bytes past the image read as zero, so short files fail the tests instead of
// being read beyond their end.
int32_t imageInt32(const BYTE* image, DWORD size, int64_t offset) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (offset + i >= 0 && offset + i < int64_t(size)) bytes[i] = image[offset + i];
  }
  int32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

int32_t imageBigEndianInt32(const BYTE* image, DWORD size, int64_t offset) {
  unsigned char bytes[4];
  int32_t value = imageInt32(image, size, offset);
  std::memcpy(bytes, &value, 4);
  reverseBytes(4, bytes);
  std::memcpy(&value, bytes, 4);
  return value;
}

double imageDouble(const BYTE* image, DWORD size, int64_t offset) {
  if (offset < 0 || offset + 8 > int64_t(size)) return 0.0;
  double value;
  std::memcpy(&value, image + offset, 8);
  return value;
}

// The path with its last three characters, whatever they are, replaced.
std::u16string siblingName(LPCWSTR path, const char16_t* extension) {
  std::u16string name(path);
  name.resize(name.size() >= 3 ? name.size() - 3 : 0);
  return name + extension;
}

// Mapped, not copied: a set of large files costs memory only for the pages
// the walk touches, and a bad index is refused before the others are read.
bool mapImage(const std::u16string& name, BYTE*& image, DWORD& size) {
  image = MapWholeFile(name.c_str(), &size);
  return image != nullptr;
}

bool isUtf8CodePage(const FileImage& cpg) {
  std::string text(reinterpret_cast<const char*>(cpg.data), cpg.size);
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  for (char& c : text) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text == "UTF-8" || text == "UTF8" || text == "65001";
}

}  // namespace

void reverseBytes(int count, unsigned char* bytes) {
  for (int i = 0; i < count / 2; ++i) {
    unsigned char t = bytes[i];
    bytes[i] = bytes[count - 1 - i];
    bytes[count - 1 - i] = t;
  }
}

void releaseShapefileSet(ShapefileSet& set) {
  UnmapViewOfFile(set.shpImage);
  UnmapViewOfFile(set.shxImage);
  UnmapViewOfFile(set.dbfImage);
  set.shpImage = set.shxImage = set.dbfImage = nullptr;
  set.shpSize = set.shxSize = set.dbfSize = 0;
}

bool readShapefileSet(HWND owner, LPCWSTR path, ShapefileSet& set) {
  if (!mapImage(path, set.shpImage, set.shpSize) ||
      !mapImage(siblingName(path, u"shx"), set.shxImage, set.shxSize) ||
      !mapImage(siblingName(path, u"dbf"), set.dbfImage, set.dbfSize)) {
    releaseShapefileSet(set);
    return false;
  }

  const BYTE fileCode[4] = {0x00, 0x00, 0x27, 0x0A};
  if (set.shxSize < 4 || std::memcmp(set.shxImage, fileCode, 4) != 0) {
    releaseShapefileSet(set);
    MessageBoxW(owner, u"Wrong SHX header!", u"Shape file", MB_OK);
    return false;
  }

  // 64-bit so that a lying length cannot overflow; the limits are the same.
  int64_t length = imageBigEndianInt32(set.shxImage, set.shxSize, 24);
  int64_t count = ((length - 50) * 2) / 8;
  if (count < 0 || count > maxRecordCount) {
    releaseShapefileSet(set);
    MessageBoxW(owner, u"Wrong SHP record size!", u"Shape file", MB_OK);
    return false;
  }
  set.recordCount = int32_t(count);

  set.xMin = imageDouble(set.shxImage, set.shxSize, 36);
  set.yMin = imageDouble(set.shxImage, set.shxSize, 44);
  set.xMax = imageDouble(set.shxImage, set.shxSize, 52);
  set.yMax = imageDouble(set.shxImage, set.shxSize, 60);
  readDbfTable(set.dbfImage, set.dbfSize, set.table);

  FileImage cpg;
  std::u16string cpgName = siblingName(path, u"cpg");
  set.utf8Labels = readWholeFile(cpgName.c_str(), cpg, cpgLimit) && isUtf8CodePage(cpg);
  return true;
}

bool loadShapeLayer(HWND owner, LPCWSTR path) {
  ShapefileSet set;
  if (!readShapefileSet(owner, path, set)) return false;
  bool drawn = drawShapeLayer(owner, set);
  releaseShapefileSet(set);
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

void readDbfTable(const BYTE* image, DWORD size, DbfTable& table) {
  table.recordCount = uint32_t(imageInt32(image, size, 4));
  table.headerLength = uint16_t(imageInt32(image, size, 8));
  table.recordLength = uint16_t(imageInt32(image, size, 10));
  table.fields.clear();
  int count = (int(table.headerLength) - 33) / 32;
  int offset = 0;
  for (int k = 0; k < count; ++k) {
    int64_t at = 32 + 32 * int64_t(k);
    if (at + 17 > int64_t(size)) break;
    DbfField field{};
    std::memcpy(field.name, image + at, 11);
    field.length = image[at + 16];
    field.offset = offset;
    offset += field.length;
    table.fields.push_back(field);
  }
}

bool testDbfRecordCount(HWND owner, const ShapefileSet& set) {
  if (int64_t(set.table.recordCount) == set.recordCount) return false;
  MessageBoxW(owner, u"Warning! DBF record size does not match! Files may be corrupt!", u"Shapefile Warning",
              MB_OK);
  return true;
}

const BYTE* dbfValue(const ShapefileSet& set, int32_t record, int offset, int length, int& available) {
  int64_t start = int64_t(set.table.headerLength) + int64_t(record) * set.table.recordLength + 1 + offset;
  int64_t end = start + length;
  if (end > int64_t(set.dbfSize)) end = set.dbfSize;
  if (record < 0 || start >= end) {
    available = 0;
    return set.dbfImage;
  }
  available = int(end - start);
  return set.dbfImage + start;
}

int64_t indexedRecordPosition(const ShapefileSet& set, int32_t record) {
  int64_t at = 100 + 8 * int64_t(record);
  if (at + 4 > int64_t(set.shxSize)) return -1;
  return 2 * int64_t(imageBigEndianInt32(set.shxImage, set.shxSize, at));
}

bool shapeRecordAt(const ShapefileSet& set, int64_t position, ShapeRecord& record) {
  if (position < 0 || position + 8 > int64_t(set.shpSize)) return false;
  int32_t words = imageBigEndianInt32(set.shpImage, set.shpSize, position + 4);
  if (words < 0) return false;
  int64_t start = position + 8;
  int64_t bytes = 2 * int64_t(words);
  record.next = start + bytes;
  record.content = set.shpImage + start;
  record.contentBytes = std::min(bytes, int64_t(set.shpSize) - start);
  record.shapeType = record.contentBytes >= 4 ? imageInt32(set.shpImage, set.shpSize, start) : 0;
  return true;
}
