// Reading a shapefile set from its file images: the index tests, the table
// header and the walks over the records.
#include "shapes/shape_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "map/map_projection.h"

// The readers copy bytes straight into native values, which matches the files' little-endian
// fields only on a little-endian machine. Big-endian fields go through reverseBytes.
static_assert(std::endian::native == std::endian::little, "the images are read as little-endian");

namespace {

// The highest record count readShapefileSet accepts from the index header.
constexpr int32_t maxRecordCount = 256000000;

// Bytes past the image read as zero, so short files fail the tests instead of
// being read beyond their end.
int32_t imageInt32(const BYTE* image, DWORD size, int64_t offset) {
  int32_t value;
  // If the whole value is in range, it is copied at once. Otherwise each byte is taken only where
  // it lies inside the image: with size 6 and offset 4, bytes 4 and 5 are read and the upper two
  // stay zero.
  if (offset >= 0 && offset + 4 <= int64_t(size)) {
    std::memcpy(&value, image + offset, 4);
    return value;
  }
  unsigned char bytes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (offset + i >= 0 && offset + i < int64_t(size)) bytes[i] = image[offset + i];
  }
  std::memcpy(&value, bytes, 4);
  return value;
}

// Reads through imageInt32 and then reverses, so missing bytes read as zero here too.
int32_t imageBigEndianInt32(const BYTE* image, DWORD size, int64_t offset) {
  unsigned char bytes[4];
  int32_t value = imageInt32(image, size, offset);
  std::memcpy(bytes, &value, 4);
  reverseBytes(4, bytes);
  std::memcpy(&value, bytes, 4);
  return value;
}

// All or nothing, unlike imageInt32: a double that runs even one byte past the end reads as 0.0.
double imageDouble(const BYTE* image, DWORD size, int64_t offset) {
  if (offset < 0 || offset + 8 > int64_t(size)) return 0.0;
  double value;
  std::memcpy(&value, image + offset, 8);
  return value;
}

}  // namespace

void reverseBytes(int count, unsigned char* bytes) {
  for (int i = 0; i < count / 2; ++i) {
    unsigned char t = bytes[i];
    bytes[i] = bytes[count - 1 - i];
    bytes[count - 1 - i] = t;
  }
}

// Trims blanks, tabs and line breaks at both ends and uppercases ASCII letters before comparing,
// so "utf-8\r\n" matches. An empty or all-blank file gives false.
bool isUtf8CodePage(const BYTE* bytes, DWORD size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  for (char& c : text) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text == "UTF-8" || text == "UTF8" || text == "65001";
}

// The set keeps the images' pointers, not copies of their bytes, so the images must outlive it.
ShapefileCheck readShapefileSet(const ShapefileImages& images, ShapefileSet& set) {
  set.shpImage = images.shp;
  set.shpSize = images.shpSize;
  set.shxImage = images.shx;
  set.shxSize = images.shxSize;
  set.dbfImage = images.dbf;
  set.dbfSize = images.dbfSize;

  const BYTE fileCode[4] = {0x00, 0x00, 0x27, 0x0A};
  // Only the first four bytes of the .shx are compared; a .shx shorter than four bytes fails here.
  if (set.shxSize < 4 || std::memcmp(set.shxImage, fileCode, 4) != 0) return ShapefileCheck::wrongShxHeader;

  // 64-bit so that a lying length cannot overflow; the limits are the same.
  int64_t length = imageBigEndianInt32(set.shxImage, set.shxSize, 24);
  // The length counts 16-bit words, and each index entry after the 100-byte header takes 8 bytes.
  // A length of 70 gives (70 - 50) * 2 / 8 = 5 records. A length of 46 or less gives a negative
  // count and is refused.
  int64_t count = ((length - 50) * 2) / 8;
  if (count < 0 || count > maxRecordCount) return ShapefileCheck::wrongRecordSize;
  set.recordCount = int32_t(count);

  set.xMin = imageDouble(set.shxImage, set.shxSize, 36);
  set.yMin = imageDouble(set.shxImage, set.shxSize, 44);
  set.xMax = imageDouble(set.shxImage, set.shxSize, 52);
  set.yMax = imageDouble(set.shxImage, set.shxSize, 60);
  // The table header is read without any test here; dbfCountMatches compares its count separately.
  readDbfTable(set.dbfImage, set.dbfSize, set.table);
  set.utf8Labels = images.cpg != nullptr && isUtf8CodePage(images.cpg, images.cpgSize);
  return ShapefileCheck::ok;
}

// Header fields are read as 32-bit values and then cut down. The record count comes from bytes 4
// to 7, the header length from bytes 8 and 9, and the record length from bytes 10 and 11.
void readDbfTable(const BYTE* image, DWORD size, DbfTable& table) {
  table.recordCount = uint32_t(imageInt32(image, size, 4));
  table.headerLength = uint16_t(imageInt32(image, size, 8));
  table.recordLength = uint16_t(imageInt32(image, size, 10));
  table.fields.clear();
  // Descriptors take 32 bytes each from offset 32, and one byte closes the header. A header length
  // of 97 gives (97 - 33) / 32 = 2 fields; under 33, none.
  int count = (int(table.headerLength) - 33) / 32;
  int offset = 0;
  for (int k = 0; k < count; ++k) {
    int64_t at = 32 + 32 * int64_t(k);
    // The first descriptor too short to reach its length byte ends the list.
    if (at + 17 > int64_t(size)) break;
    DbfField field{};
    std::memcpy(field.name, image + at, 11);
    field.length = image[at + 16];
    // Fields lie back to back in each record, so each offset is the sum of the lengths before it.
    field.offset = offset;
    offset += field.length;
    table.fields.push_back(field);
  }
}

bool dbfCountMatches(const ShapefileSet& set) { return int64_t(set.table.recordCount) == set.recordCount; }

const BYTE* dbfValue(const ShapefileSet& set, int32_t record, int offset, int length, int& available) {
  // The 1 skips the byte that leads each record. For header 97, record length 30, record 2 and
  // field offset 10, the value starts at 97 + 60 + 1 + 10 = 168.
  int64_t start = int64_t(set.table.headerLength) + int64_t(record) * set.table.recordLength + 1 + offset;
  int64_t end = start + length;
  if (end > int64_t(set.dbfSize)) end = set.dbfSize;
  // A negative record, or no bytes left, gives 0 available bytes; otherwise the value is cut to
  // the bytes the file holds.
  if (record < 0 || start >= end) {
    available = 0;
    return set.dbfImage;
  }
  available = int(end - start);
  return set.dbfImage + start;
}

bool indexedRecordPosition(const ShapefileSet& set, int32_t record, int64_t& position) {
  // Entry 2 is at 100 + 16 = 116. The stored offset counts 16-bit words, hence the doubling.
  int64_t at = 100 + 8 * int64_t(record);
  if (at + 4 > int64_t(set.shxSize)) return false;
  position = 2 * int64_t(imageBigEndianInt32(set.shxImage, set.shxSize, at));
  return true;
}

bool shapeRecordAt(const ShapefileSet& set, int64_t position, ShapeRecord& record) {
  if (position < 0 || position + 8 > int64_t(set.shpSize)) return false;
  int32_t words = imageBigEndianInt32(set.shpImage, set.shpSize, position + 4);
  if (words < 0) return false;
  int64_t start = position + 8;
  int64_t bytes = 2 * int64_t(words);
  // next follows the header's length even past the file's end; only contentBytes is cut to the
  // bytes present.
  record.next = start + bytes;
  record.content = set.shpImage + start;
  record.contentBytes = std::min(bytes, int64_t(set.shpSize) - start);
  record.shapeType = record.contentBytes >= 4 ? imageInt32(set.shpImage, set.shpSize, start) : 0;
  return true;
}

// Folds each group of three codes onto its lowest member, 11 and 21 onto 1 and so on. Any other
// code gives 0, which recordPoints and hasDrawableRecord treat as nothing to draw.
int32_t planarShapeType(int32_t type) {
  switch (type) {
    case 1:
    case 11:
    case 21: return 1;
    case 3:
    case 13:
    case 23: return 3;
    case 5:
    case 15:
    case 25: return 5;
    case 8:
    case 18:
    case 28: return 8;
    default: return 0;
  }
}

RecordPoints recordPoints(const ShapeRecord& r) {
  RecordPoints p;
  switch (planarShapeType(r.shapeType)) {
    case 1:
      p.offset = 4;
      // One x,y pair follows the 4-byte type, so 20 bytes are needed.
      p.count = r.contentBytes >= 20 ? 1 : 0;
      p.numPoints = 1;
      break;
    case 8:
      if (r.contentBytes < 40) break;
      p.numPoints = imageInt32(r.content, DWORD(std::min<int64_t>(r.contentBytes, 40)), 36);
      p.offset = 40;
      // The claim is capped at what fits: 88 content bytes hold (88 - 40) / 16 = 3 points, and a
      // negative claim gives 0.
      p.count = std::clamp<int64_t>(p.numPoints, 0, (r.contentBytes - 40) / 16);
      break;
    case 3:
    case 5: {
      if (r.contentBytes < 44) break;
      p.numParts = imageInt32(r.content, 44, 36);
      p.numPoints = imageInt32(r.content, 44, 40);
      if (p.numParts <= 0 || p.numPoints <= 0) {
        p.numParts = 0;
        break;
      }
      // Points follow 4 bytes per part. With 2 parts they start at 52, and 100 content bytes then
      // hold (100 - 52) / 16 = 3 points.
      p.offset = 44 + 4 * int64_t(p.numParts);
      if (p.offset > r.contentBytes) {
        p = RecordPoints{};
        break;
      }
      p.count = std::min<int64_t>(p.numPoints, (r.contentBytes - p.offset) / 16);
      break;
    }
    default: break;
  }
  return p;
}

bool hasDrawableRecord(const ShapefileSet& set) {
  bool found = false;
  walkShapeRecords(set, [&](int32_t, const ShapeRecord& record) {
    // The callback returns false once a drawable record is seen.
    found = planarShapeType(record.shapeType) != 0;
    return !found;
  });
  return found;
}

bool isGeographicPrj(const BYTE* text, DWORD size) {
  std::string keyword;
  // Collects the first word before '[' or '(', uppercased, skipping blanks and the bytes EF, BB
  // and BF, up to 16 characters. "geogcs[..." gives GEOGCS and passes; "PROJCS[..." fails.
  for (DWORD i = 0; i < size && keyword.size() < 16; ++i) {
    char c = char(text[i]);
    if (c == '[' || c == '(') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xEF' || c == '\xBB' || c == '\xBF')
      continue;
    keyword += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return keyword == "GEOGCS" || keyword == "GEOGCRS" || keyword == "GEOGRAPHICCRS" || keyword == "GEODCRS" ||
         keyword == "GEODETICCRS";
}

bool boxIsLonLat(const ShapefileSet& set) {
  // A box that is not finite has a message of its own.
  auto past = [](double v, double limit) { return std::isfinite(v) && std::fabs(v) > limit; };
  return !past(set.xMin, 180.0) && !past(set.xMax, 180.0) && !past(set.yMin, 90.0) && !past(set.yMax, 90.0);
}

void convertShapesToLonLat(ShapefileSet& set, const LonLatConversion& conversion, std::vector<BYTE>& copy) {
  // The set is repointed at the copy, so record.content points into it and the points are
  // rewritten there. The copy must stay alive and unresized while the set is used.
  copy.assign(set.shpImage, set.shpImage + set.shpSize);
  set.shpImage = copy.data();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  double xMin = HUGE_VAL, yMin = HUGE_VAL, xMax = -HUGE_VAL, yMax = -HUGE_VAL;
  walkShapeRecords(set, [&](int32_t, const ShapeRecord& record) {
    RecordPoints p = recordPoints(record);
    BYTE* points = copy.data() + (record.content - set.shpImage) + p.offset;
    for (int64_t j = 0; j < p.count; ++j) {
      double xy[2];
      std::memcpy(xy, points + 16 * j, 16);
      // An unconvertible point becomes NaN and is left out of the new box.
      if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]) || !conversion.toLonLat(xy[0], xy[1])) {
        xy[0] = xy[1] = nan;
      } else {
        xMin = std::min(xMin, xy[0]), yMin = std::min(yMin, xy[1]);
        xMax = std::max(xMax, xy[0]), yMax = std::max(yMax, xy[1]);
      }
      std::memcpy(points + 16 * j, xy, 16);
    }
    return true;
  });
  // If no point converted, the minimum stays above the maximum and the whole box becomes NaN.
  bool any = xMin <= xMax;
  set.xMin = any ? xMin : nan;
  set.yMin = any ? yMin : nan;
  set.xMax = any ? xMax : nan;
  set.yMax = any ? yMax : nan;
}
