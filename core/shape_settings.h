// How shape layers are drawn, as the Shape menu sets it.
#pragma once

#include "platform/platform.h"

struct ShapeSettings {
  int penWidth = 2;  // pixels
  int penRed = 255;
  int penGreen = 255;
  int penBlue = 0;
  float intensity = 1.0f;  // the pen colour is divided by it: 1.5 is "Dim"
  int autoColour = 1;      // the table's class columns pick pens
  int showLabels = 1;
  float canvasScale = 2.0f;  // a new shape canvas is canvasScale * 1024 pixels wide
};
extern ShapeSettings shapeSettings;
// Height-to-width ratio of the shape canvas; read by restoreCanvas.
extern double canvasAspect;
// The shapefile last chosen; the chooser starts from it.
extern WCHAR shapePath[260];
