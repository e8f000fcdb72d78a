// Feature styles: the layer pen, the attribute rules that pick a feature's
// pen and label colour, and the two symbols.
#include "shapes/shape_style.h"

#include <algorithm>
#include <cstring>

#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shape_settings.h"

// Per-load state shared by the functions below, in a fixed order: beginFeatureStyles once, then
// applyFeatureStyle before each record is drawn (drawFeatureLabel reads its label), then
// endFeatureStyles.
FeatureStyle featureStyle;

namespace {

void resetFeatureStyle() {
  // Pens a load left behind; the canvas they were selected into is gone.
  for (const FeatureStyle::MadePen& made : featureStyle.madePens)
    DeleteObject(reinterpret_cast<HGDIOBJ>(made.pen));
  if (featureStyle.layerPen) DeleteObject(reinterpret_cast<HGDIOBJ>(featureStyle.layerPen));
  // After the handles are deleted the fields are reset, so a later endFeatureStyles finds no pens
  // and deletes nothing a second time.
  featureStyle = FeatureStyle{};
}

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetFeatureStyle);

}  // namespace

namespace {

// `keyword` is matched anywhere in the class value by strstr; width 0 keeps whatever penWidth
// holds at that moment.
struct ClassRule {
  const char* keyword;
  int width;  // 0: the current penWidth
  COLORREF pen;
  bool hasLabelColour;
  COLORREF label;
};

// Rules run in table order and every match applies. For "Road over River", River sets width 1 and
// label blue, then Road keeps width 1, takes the grey pen and leaves the label colour blue.
const ClassRule classRules[] = {
    {"Buil", 1, RGB(255, 255, 0), true, RGB(255, 255, 0)},
    {"Settle", 1, RGB(255, 255, 0), true, RGB(255, 255, 0)},
    {"Pipe", 1, RGB(170, 0, 170), true, RGB(255, 255, 0)},
    {"Power", 1, RGB(255, 0, 255), true, RGB(255, 255, 0)},
    {"River", 1, RGB(0, 0, 170), true, RGB(0, 0, 255)},
    {"Dam", 1, RGB(0, 0, 170), true, RGB(0, 0, 255)},
    {"Stream", 1, RGB(0, 0, 170), true, RGB(0, 0, 255)},
    {"Water", 2, RGB(0, 0, 255), true, RGB(0, 0, 255)},
    {"Tank", 2, RGB(0, 0, 255), true, RGB(0, 0, 255)},
    {"Trail", 1, RGB(170, 170, 0), true, RGB(0, 0, 255)},
    {"Trees", 2, RGB(0, 170, 0), false, 0},
    {"Road", 0, RGB(170, 170, 170), false, 0},
    {"Rail", 3, RGB(170, 0, 0), false, 0},
    {"Grass", 1, RGB(0, 100, 0), false, 0},
    {"Scrub", 1, RGB(0, 100, 0), false, 0},
    {"Contour", 1, RGB(0, 170, 0), false, 0},
    {"Crop", 2, RGB(0, 200, 0), false, 0},
    {"Coast", 1, RGB(255, 255, 255), false, 0},
    {"Bound", 1, RGB(255, 255, 255), false, 0},
    {"Admin", 1, RGB(255, 255, 255), false, 0},
};

// The same width and colour always give the same pen within a load, so a
// long layer makes a handful of pens rather than one per record.
HPEN classPen(int width, COLORREF colour) {
  // A linear search is enough for the few width and colour pairs a load makes; endFeatureStyles
  // deletes them all.
  for (const FeatureStyle::MadePen& made : featureStyle.madePens) {
    if (made.width == width && made.colour == colour) return made.pen;
  }
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  featureStyle.madePens.push_back({width, colour, pen});
  return pen;
}

unsigned dimmed(int component, float factor) {
  float value = float(component) * factor;
  // A NaN, negative or too-large product gives 0. Otherwise the value is truncated and only its
  // low byte is kept, so intensity 2 turns 255 into 127.
  if (!(value >= 0.0f && value < 4294967296.0f)) return 0;
  return unsigned(value) & 0xFF;
}

// Copies up to `limit` bytes of a field value into a zeroed buffer.
void copyValue(const ShapefileSet& set, int32_t record, int offset, int length, char* buffer, int limit) {
  // `available` starts at 0, so nothing is copied when the table has no bytes there. The caller's
  // zeroed buffer, one byte longer than `limit`, keeps the copy NUL-terminated.
  int available = 0;
  const BYTE* value = dbfValue(set, record, offset, std::min(length, limit), available);
  if (available > 0) std::memcpy(buffer, value, size_t(available));
}

void widenLatin1(const char* bytes, WCHAR* text) {
  // Each byte becomes the code point of the same value. `text` is zeroed by the caller, so it ends
  // where the bytes end.
  for (int i = 0; i < 12 && bytes[i] != 0; ++i) text[i] = WCHAR(static_cast<unsigned char>(bytes[i]));
}

// Decodes up to 12 bytes; a sequence cut off by the field's end is dropped and
// a malformed byte shows as U+FFFD.
void widenUtf8(const char* bytes, WCHAR* text) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  int n = 0;
  while (n < 12 && b[n] != 0) ++n;
  int out = 0;
  for (int i = 0; i < n;) {
    unsigned c = b[i];
    // A lead byte 110xxxxx needs 1 continuation byte, 1110xxxx needs 2 and 11110xxx needs 3. A
    // stray continuation byte or 0xF8 and above gives -1.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      text[out++] = 0xFFFD;
      ++i;
      continue;
    }
    // With n = 12, a three-byte lead at i = 10 would need byte 12, so it and the rest are dropped.
    if (i + extra >= n) break;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07.
    unsigned code = extra == 0 ? c : c & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (b[i + k] & 0x3F);
    }
    // This rejects overlong forms (C0 80 decodes to 0, below 0x80), code points past U+10FFFF and
    // surrogates. Only one byte is skipped, so E2 41 gives U+FFFD followed by 'A'.
    const unsigned minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (!valid || code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      text[out++] = 0xFFFD;
      ++i;
      continue;
    }
    // U+1F600 becomes 0xF600, then D83D DE00. Four bytes give at most two WCHARs, so `out` stays
    // within 12 and the 13th WCHAR stays zero.
    if (code >= 0x10000) {
      code -= 0x10000;
      text[out++] = WCHAR(0xD800 + (code >> 10));
      text[out++] = WCHAR(0xDC00 + (code & 0x3FF));
    } else {
      text[out++] = WCHAR(code);
    }
    i += extra + 1;
  }
}

}  // namespace

FeatureColumns findFeatureColumns(const DbfTable& table) {
  FeatureColumns columns;
  // When several fields match the same column, the last one wins.
  for (const DbfField& field : table.fields) {
    const char* n = field.name;
    if (!std::strcmp(n, "NAM") || !std::strcmp(n, "NAME") || !std::strcmp(n, "nam") ||
        !std::strcmp(n, "name")) {
      columns.nameFound = 1;
      columns.nameOffset = field.offset;
      columns.nameLength = field.length;
    } else if (!std::strcmp(n, "F_CODE_DES") || !std::strcmp(n, "f_code_des")) {
      columns.classFound = 1;
      columns.classOffset = field.offset;
      columns.classLength = field.length;
    } else if (!std::strcmp(n, "RTT_DESCRI") || !std::strcmp(n, "rtt_descri")) {
      columns.roadFound = 1;
      columns.roadOffset = field.offset;
      columns.roadLength = field.length;
    }
  }
  return columns;
}

HPEN makeLayerPen(const ShapeSettings& settings) {
  // Intensity 0 makes the factor infinite, so dimmed gives 0 for every component and the layer pen
  // is black.
  float factor = 1.0f / settings.intensity;
  COLORREF colour = RGB(dimmed(settings.penRed, factor), dimmed(settings.penGreen, factor),
                        dimmed(settings.penBlue, factor));
  return CreatePen(PS_SOLID, settings.penWidth, colour);
}

void beginFeatureStyles(const ShapefileSet& set) {
  featureStyle.columns = findFeatureColumns(set.table);
  featureStyle.utf8Labels = set.utf8Labels;
  // Cleared, not deleted: the previous load's pens were deleted by endFeatureStyles or
  // resetFeatureStyle.
  featureStyle.madePens.clear();
  featureStyle.layerPen = makeLayerPen(shapeSettings);
  featureStyle.currentPen = featureStyle.layerPen;
  featureStyle.originalPen =
      SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(featureStyle.layerPen));
}

void endFeatureStyles() {
  // The original pen goes back in first, so no deleted pen stays selected in the canvas context.
  if (featureStyle.originalPen != nullptr) SelectObject(mapCanvas.pictureDc, featureStyle.originalPen);
  for (const FeatureStyle::MadePen& made : featureStyle.madePens)
    DeleteObject(reinterpret_cast<HGDIOBJ>(made.pen));
  if (featureStyle.layerPen != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(featureStyle.layerPen));
  featureStyle.madePens.clear();
  featureStyle.layerPen = featureStyle.currentPen = nullptr;
  featureStyle.originalPen = nullptr;
}

void applyFeatureStyle(const ShapefileSet& set, int32_t record) {
  FeatureStyle& s = featureStyle;
  const FeatureColumns& c = s.columns;
  HDC dc = mapCanvas.pictureDc;
  // The label is cleared for each record, so a record with no name value gets no label;
  // drawFeatureLabel tests labelText[0].
  std::memset(s.labelBytes, 0, sizeof s.labelBytes);
  std::memset(s.labelText, 0, sizeof s.labelText);

  if (c.nameFound) {
    // The label stops at the field's end rather than running into the next field.
    copyValue(set, record, c.nameOffset, c.nameLength, s.labelBytes, 12);
    if (std::strstr(s.labelBytes, "UNK ") || std::strstr(s.labelBytes, "UNKNOWN") ||
        std::strstr(s.labelBytes, "unk ") || std::strstr(s.labelBytes, "unknown")) {
      // A zero first byte makes both widen functions stop at once.
      s.labelBytes[0] = 0;
    }
    if (s.utf8Labels) {
      widenUtf8(s.labelBytes, s.labelText);
    } else {
      widenLatin1(s.labelBytes, s.labelText);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(shapeSettings.penRed, shapeSettings.penGreen, shapeSettings.penBlue));
  }

  // The class values are cleared only where they are read: a long layer
  // pays for them only when it has the columns.
  if (c.roadFound && shapeSettings.autoColour) {
    std::memset(s.roadClassValue, 0, sizeof s.roadClassValue);
    copyValue(set, record, c.roadOffset, c.roadLength, s.roadClassValue, 255);
    // This writes shapeSettings.penWidth itself, and the width carries to later records. The layer
    // pen already exists, so it reaches the canvas only through a class rule of width 0. Later
    // tests override earlier ones: "Primary/Secondary" gives 5, and "Unknown" gives 2 over both.
    shapeSettings.penWidth = 2;
    if (std::strstr(s.roadClassValue, "Secondary")) shapeSettings.penWidth = 3;
    if (std::strstr(s.roadClassValue, "Primary")) shapeSettings.penWidth = 5;
    if (std::strstr(s.roadClassValue, "Unknown")) shapeSettings.penWidth = 2;
  }

  if (c.classFound && shapeSettings.autoColour) {
    std::memset(s.classValue, 0, sizeof s.classValue);
    copyValue(set, record, c.classOffset, c.classLength, s.classValue, 255);
    for (const ClassRule& rule : classRules) {
      if (!std::strstr(s.classValue, rule.keyword)) continue;
      if (rule.width != 0) shapeSettings.penWidth = rule.width;
      s.currentPen = classPen(shapeSettings.penWidth, rule.pen);
      if (rule.hasLabelColour) SetTextColor(dc, rule.label);
    }
    // When no rule matches, the last matched pen, or the layer pen, is selected again.
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(s.currentPen));
  }
}

void drawPointMarker(int x, int y) { Rectangle(mapCanvas.pictureDc, x - 3, y - 3, x + 3, y + 3); }

void drawFeatureLabel(int x, int y) {
  if (!featureStyle.columns.nameFound || !shapeSettings.showLabels || featureStyle.labelText[0] == 0) return;
  RECT r;
  // The box is 80 by 15 pixels, 4 pixels below and right of the anchor; with format 0, longer text
  // is clipped to it.
  SetRect(&r, x + 4, y + 4, x + 84, y + 19);
  DrawTextW(mapCanvas.pictureDc, featureStyle.labelText, -1, &r, 0);
}
