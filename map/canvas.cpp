// The map canvas: putting a picture in place and restoring it for "Clr".
#include "map/canvas.h"

#include "core/map_canvas.h"
#include "core/shape_settings.h"
#include "map/map_set.h"
#include "platform/map_sheets.h"

void installPicture(HBITMAP picture) {
  freeCanvasBitmap(mapCanvas.pictureDc, mapCanvas.pictureBitmap);
  mapCanvas.pictureBitmap = picture;
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(picture));
}

void installLoadedMap(HBITMAP picture) {
  mapCanvas.canvasFromShapes = 0;
  mapCanvas.canvasFromTerrain = 0;
  mapCanvas.mapLoaded = 1;
  freeCanvasBitmap(mapCanvas.backupDc, mapCanvas.backupBitmap);
  installPicture(picture);
}

void restoreCanvas(HWND) {
  if (mapCanvas.canvasFromShapes == 1) {
    float width = shapeSettings.canvasScale * 1024.0f;
    BitBlt(mapCanvas.pictureDc, 0, 0, int(width), int(double(width) * canvasAspect), mapCanvas.backupDc, 0, 0,
           SRCCOPY);
  } else if (mapCanvas.canvasFromTerrain == 1) {
    BitBlt(mapCanvas.pictureDc, 0, 0, 600, 600, mapCanvas.backupDc, 0, 0, SRCCOPY);
  } else if (mapSet.sheets > 0) {
    // A set comes from its sheets again: forgetting the drawing shows them.
    forgetMapDrawing(mapCanvas.pictureBitmap);
  } else if (!reloadPicture(mapCanvas.pictureBitmap, mapCanvas.picturePath)) {
    // The file changed since it was loaded (or no picture came from it): load
    // it afresh. A picture file that has gone leaves the canvas as it is.
    HBITMAP picture = SHLoadDIBitmap(mapCanvas.picturePath);
    if (picture) installPicture(picture);
  }
}
