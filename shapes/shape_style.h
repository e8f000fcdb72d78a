#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "shapes/shape_reader.h"

struct FeatureColumns {
  int nameFound = 0;
  int nameOffset = 0;
  int nameLength = 0;
  int classFound = 0;
  int classOffset = 0;
  int classLength = 0;
  int roadFound = 0;
  int roadOffset = 0;
  int roadLength = 0;
};

// The per-load drawing state of the styles.
struct FeatureStyle {
  FeatureColumns columns;
  bool utf8Labels = false;
  HPEN layerPen = nullptr;
  HPEN currentPen = nullptr;
  char labelBytes[13] = {};
  WCHAR labelText[13] = {};
  char classValue[256] = {};
  char roadClassValue[256] = {};
  // Pens made by the class rules during this load, kept for reuse.
  struct MadePen {
    int width;
    COLORREF colour;
    HPEN pen;
  };
  std::vector<MadePen> madePens;
  HGDIOBJ originalPen = nullptr;  // what the canvas context held before the load
};
extern FeatureStyle featureStyle;

struct ShapeSettings;

FeatureColumns findFeatureColumns(const DbfTable& table);
HPEN makeLayerPen(const ShapeSettings& settings);
// Starts a load's styles: finds the columns, makes the layer pen and selects it.
void beginFeatureStyles(const ShapefileSet& set);
// Puts the canvas context's pen back and deletes the load's pens.
void endFeatureStyles();
void applyFeatureStyle(const ShapefileSet& set, int32_t record);
void drawPointMarker(int x, int y);
void drawFeatureLabel(int x, int y);
