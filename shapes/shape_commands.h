// The Shape menu's load: the confirmation dialog, the chooser, reading the
// set's files and drawing the layer.
#pragma once

#include "platform/platform.h"
#include "shapes/shape_reader.h"

INT_PTR ShapeLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseShapeFile(HWND owner);
// Reads the .shp at `path` and the .shx, .dbf (and .cpg, .prj, when there are
// ones) beside it in any letter case, then draws the layer; false means "can't
// read shape files".
bool loadShapeLayer(HWND owner, LPCWSTR path);
// The load from the set's bytes on, as loadShapeLayer takes it once the files
// are read: the index tests, the coordinate system of the .prj (`prj` null
// when there is none), the box test and the drawing, each refusal with its
// message.
bool loadShapeImages(HWND owner, const ShapefileImages& images, const BYTE* prj, DWORD prjSize);
