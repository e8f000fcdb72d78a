#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

class LonLatConversion;

struct DbfField {
  char name[12];  // up to 11 bytes, NUL-terminated
  int length;
  int offset;  // from the first value byte, the deletion flag not counted
};

struct DbfTable {
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  std::vector<DbfField> fields;
};

// The bytes of one shapefile set as they came from its files; `cpg` is null
// when there is no .cpg beside the table.
struct ShapefileImages {
  const BYTE* shp = nullptr;
  DWORD shpSize = 0;
  const BYTE* shx = nullptr;
  DWORD shxSize = 0;
  const BYTE* dbf = nullptr;
  DWORD dbfSize = 0;
  const BYTE* cpg = nullptr;
  DWORD cpgSize = 0;
};

// One load's three file images, borrowed from the caller's ShapefileImages
// for as long as the set is used.
struct ShapefileSet {
  const BYTE* shpImage = nullptr;
  const BYTE* shxImage = nullptr;
  const BYTE* dbfImage = nullptr;
  DWORD shpSize = 0;
  DWORD shxSize = 0;
  DWORD dbfSize = 0;
  int32_t recordCount = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  DbfTable table;
  bool utf8Labels = false;  // a .cpg beside the table says UTF-8
};

// One record of the main file as found by the walk. `content` holds only
// bytes that lie inside both the record and the image.
struct ShapeRecord {
  const BYTE* content = nullptr;
  int64_t contentBytes = 0;
  int32_t shapeType = 0;
  int64_t next = 0;  // byte position of the following record
};

void reverseBytes(int count, unsigned char* bytes);

// What the index test found; anything but `ok` leaves the set unusable.
enum class ShapefileCheck { ok, wrongShxHeader, wrongRecordSize };
// Tests the index and fills the set from the images: record count, bounding
// box, table header and the code page.
ShapefileCheck readShapefileSet(const ShapefileImages& images, ShapefileSet& set);
// True when the .cpg text names UTF-8.
bool isUtf8CodePage(const BYTE* text, DWORD size);

// Table header and field walk; fields whose descriptor lies past the image are left out.
void readDbfTable(const BYTE* image, DWORD size, DbfTable& table);
// True when the table holds as many records as the index.
bool dbfCountMatches(const ShapefileSet& set);
// The bytes of a field of table record i, cut to what the image holds.
const BYTE* dbfValue(const ShapefileSet& set, int32_t record, int offset, int length, int& available);

// Byte position the index gives for record i (negative when the entry is);
// false when the index does not hold the entry.
bool indexedRecordPosition(const ShapefileSet& set, int32_t record, int64_t& position);
// The record at byte position p; false when no record header lies there (or
// its length is negative), which ends the walk.
bool shapeRecordAt(const ShapefileSet& set, int64_t position, ShapeRecord& record);

// Calls visit(i, record) for the records of the walk in file order, until the
// walk ends or visit returns false; the index is not consulted.
template <typename Visit>
void walkShapeRecords(const ShapefileSet& set, Visit visit) {
  int64_t position = 100;
  for (int32_t i = 0; i < set.recordCount; ++i) {
    ShapeRecord record;
    if (!shapeRecordAt(set, position, record) || !visit(i, record)) break;
    position = record.next;
  }
}

// The drawn form of a shape type: Point 1, PolyLine 3, Polygon 5 or
// MultiPoint 8 for the type and its Z and M forms (whose X, Y lie where the
// plain form has them); 0 for Null, MultiPatch and unknown types.
int32_t planarShapeType(int32_t type);

// A record's X, Y pairs: `count` pairs of doubles at content offset `offset`,
// cut to what the record holds. For PolyLine and Polygon forms `numParts`
// part starts follow content offset 44 (never past the record).
struct RecordPoints {
  int64_t offset = 0;
  int64_t count = 0;
  int32_t numParts = 0;
  int32_t numPoints = 0;  // as the record claims
};
RecordPoints recordPoints(const ShapeRecord& record);

// True when some record of the walk has a type that draws.
bool hasDrawableRecord(const ShapefileSet& set);

// True when the .prj text (WKT as ESRI and GDAL write it) describes a
// geographic system, whose X and Y are already longitude and latitude.
bool isGeographicPrj(const BYTE* text, DWORD size);
// False when a finite side of the box lies past longitude 180 or latitude 90.
bool boxIsLonLat(const ShapefileSet& set);
// Converts every X, Y of the drawn record types to longitude/latitude in
// `copy`, a copy of the main file image that the set reads from then on; a
// point the conversion has no answer for becomes NaN and is not drawn. The
// box becomes that of the converted points (NaN when there are none).
void convertShapesToLonLat(ShapefileSet& set, const LonLatConversion& conversion, std::vector<BYTE>& copy);
