// The raster operations on a tiled bitmap (destination or source), called
// by the platform's own operations when one of their bitmaps is tiled.
#pragma once

#include "platform/raster_internal.h"

BOOL tiledStretch(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                  int srcHeight, DWORD rop);
void tiledFill(BitmapObject* bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
               COLORREF colour);
BOOL tiledRectangle(HDC dc, int left, int top, int right, int bottom);
BOOL tiledPolyline(HDC dc, const POINT* points, int count);
COLORREF tiledSetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF tiledGetPixel(HDC dc, int x, int y);
int tiledDrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
// A turned copy from a tiled source: the part it reads, at the level of its
// shrink, then the copy from that.
BOOL tiledTurnedCopy(HDC dest, HDC src, const TurnedCopy& copy);
