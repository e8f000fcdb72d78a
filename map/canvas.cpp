// The map canvas: the loaded picture (or a generated canvas) and its backup.
#include "map/canvas.h"

#include "app/dialogs.h"
#include "map/calibration.h"
#include "map/map_canvas.h"
#include "map/map_georeference.h"
#include "shapes/shape_settings.h"

MapCanvas mapCanvas;

namespace {

void discard(HDC& dc, HBITMAP& bitmap) {
  if (dc) DeleteDC(dc);
  if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  dc = nullptr;
  bitmap = nullptr;
}

void installPicture(HBITMAP picture) {
  discard(mapCanvas.pictureDc, mapCanvas.pictureBitmap);
  mapCanvas.pictureBitmap = picture;
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(picture));
}

}  // namespace

bool fileExists(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool loadMapPicture(HWND owner) {
  if (!chooseFile(owner,
                  u"(*.bmp)\0*.bmp\0(*.png)\0*.png\0(*.jpg)\0*.jpg\0(*.tif)\0*.tif\0(*.tiff)\0*.tiff\0(*.kap)"
                  u"\0*.kap\0",
                  mapCanvas.picturePath, OFN_FILEMUSTEXIST | OFN_EXPLORER)) {
    MessageBoxW(owner, u"can't open file", u"Error", MB_OK);
    return false;
  }
  // Load before discarding anything: a file that is no picture leaves the
  // old canvas, its flags and its calibration as they were.
  HBITMAP picture = fileExists(mapCanvas.picturePath) ? SHLoadDIBitmap(mapCanvas.picturePath) : nullptr;
  if (!picture) {
    MessageBoxW(owner, u"can't read file", u"Error", MB_OK);
    return false;
  }
  PicturePlacement placement = placeNewPicture(owner, mapCanvas.picturePath, picture);
  if (placement.kind == PicturePlacement::Refused) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
    return false;
  }
  mapCanvas.canvasFromShapes = 0;
  mapCanvas.canvasFromTerrain = 0;
  mapCanvas.mapLoaded = 1;
  discard(mapCanvas.backupDc, mapCanvas.backupBitmap);
  installPicture(picture);
  // What the window shows is the old picture now, whether or not the
  // platform marked it when the chooser closed.
  InvalidateRect(owner, nullptr, FALSE);
  finishPicturePlacement(owner, placement);
  return true;
}

void restoreCanvas(HWND) {
  if (mapCanvas.canvasFromShapes == 1) {
    float width = shapeSettings.canvasScale * 1024.0f;
    BitBlt(mapCanvas.pictureDc, 0, 0, int(width), int(double(width) * canvasAspect), mapCanvas.backupDc, 0, 0,
           SRCCOPY);
  } else if (mapCanvas.canvasFromTerrain == 1) {
    BitBlt(mapCanvas.pictureDc, 0, 0, 600, 600, mapCanvas.backupDc, 0, 0, SRCCOPY);
  } else {
    // A picture file that has gone meanwhile leaves the canvas as it is.
    HBITMAP picture = SHLoadDIBitmap(mapCanvas.picturePath);
    if (picture) installPicture(picture);
  }
}
