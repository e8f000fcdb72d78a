#pragma once

struct ShapeSettings {
  int penWidth = 2;
  int penRed = 255;
  int penGreen = 255;
  int penBlue = 0;
  float intensity = 1.0f;
  int autoColour = 1;
  int showLabels = 1;
  float canvasScale = 2.0f;
};
extern ShapeSettings shapeSettings;
// Height-to-width ratio of the shape canvas; read by restoreCanvas.
extern double canvasAspect;
