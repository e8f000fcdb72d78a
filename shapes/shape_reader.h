#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// The chosen shapefile name; the chooser starts from it and writes the choice back.
extern WCHAR shapePath[260];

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

// One load's three file images, each zero-filled at size + 1 bytes.
struct ShapefileSet {
  BYTE* shpImage = nullptr;
  BYTE* shxImage = nullptr;
  BYTE* dbfImage = nullptr;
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

INT_PTR ShapeLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseShapeFile(HWND owner);
bool loadShapeLayer(HWND owner, LPCWSTR path);
void reverseBytes(int count, unsigned char* bytes);

// The reading steps: opens and reads the three files and tests the index.
// Shows the index messages itself; false means "can't read shape files".
bool readShapefileSet(HWND owner, LPCWSTR path, ShapefileSet& set);
void releaseShapefileSet(ShapefileSet& set);

// Table header and field walk; fields whose descriptor lies past the image are left out.
void readDbfTable(const BYTE* image, DWORD size, DbfTable& table);
// True (after the warning) when the table's record count differs from the index.
bool testDbfRecordCount(HWND owner, const ShapefileSet& set);
// The bytes of a field of table record i, cut to what the image holds.
const BYTE* dbfValue(const ShapefileSet& set, int32_t record, int offset, int length, int& available);

// Byte position the index gives for record i, or -1 when the index does not hold it.
int64_t indexedRecordPosition(const ShapefileSet& set, int32_t record);
// The record at byte position p; false when no record header lies there (or
// its length is negative), which ends the walk.
bool shapeRecordAt(const ShapefileSet& set, int64_t position, ShapeRecord& record);
