// The map canvas: the picture the view shows, whether loaded from a file or
// made for a shape layer or a terrain overview, and its clean copy.
#pragma once

#include "platform/platform.h"

struct MapCanvas {
  HBITMAP pictureBitmap = nullptr;
  HDC pictureDc = nullptr;
  // Picture size in pixels; taken from the picture at each paint.
  int32_t pictureWidth = 4000;
  int32_t pictureHeight = 4000;
  WCHAR picturePath[260] = u"home.bmp";
  // The canvas as made, before tracks and logs were drawn on it ("Clr" copies it back).
  HBITMAP backupBitmap = nullptr;
  HDC backupDc = nullptr;
  HDC screenDc = nullptr;  // the window's context while a paint or a load draws
  int mapLoaded = 0;
  int canvasFromShapes = 0;   // the canvas was made for a shape layer
  int canvasFromTerrain = 0;  // the canvas is a terrain overview
};
extern MapCanvas mapCanvas;

// Deletes a context and the bitmap selected into it, if any, and forgets both.
void freeCanvasBitmap(HDC& dc, HBITMAP& bitmap);
// Deletes the picture and its backup (contexts first, then bitmaps) and
// forgets their handles; the rest of the record stays.
void freeMapCanvas();
