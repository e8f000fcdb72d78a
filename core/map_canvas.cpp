/*
 * Storage for the map canvas, and the release of its two bitmaps.
 */
#include "core/map_canvas.h"

MapCanvas mapCanvas;

void freeCanvasBitmap(HDC& dc, HBITMAP& bitmap) {
  if (dc) DeleteDC(dc);
  if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  // Nulling the handles makes a repeated free do nothing.
  dc = nullptr;
  bitmap = nullptr;
}

void freeMapCanvas() {
  freeCanvasBitmap(mapCanvas.backupDc, mapCanvas.backupBitmap);
  freeCanvasBitmap(mapCanvas.pictureDc, mapCanvas.pictureBitmap);
}
