// The Shape menu's load: the confirmation dialog, the chooser, reading the
// set's files and drawing the layer.
#pragma once

#include "platform/platform.h"

INT_PTR ShapeLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool chooseShapeFile(HWND owner);
// Reads the .shp at `path` and the .shx, .dbf (and .cpg, .prj, when there are
// ones) beside it in any letter case, then draws the layer; false means "can't
// read shape files".
bool loadShapeLayer(HWND owner, LPCWSTR path);
