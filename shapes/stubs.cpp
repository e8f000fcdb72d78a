// Placeholders until the shape layers land; delete this file when they do.
#include "shapes/shape_reader.h"
#include "shapes/shape_settings.h"

ShapeSettings shapeSettings;
double canvasAspect = 1.0;
INT_PTR ShapeLoadDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }
bool chooseShapeFile(HWND) { return false; }
bool loadShapeLayer(HWND, LPCWSTR) { return false; }
void reverseBytes(int, unsigned char*) {}
