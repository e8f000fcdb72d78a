/*
 * The shared map canvas: the loaders fill it, and restoreCanvas puts it back from its backup or
 * its file.
 */
#pragma once

#include "platform/platform.h"

struct MapCanvas {
  HBITMAP pictureBitmap = nullptr;
  HDC pictureDc = nullptr;
  int32_t pictureWidth = 4000;
  int32_t pictureHeight = 4000;
  WCHAR picturePath[260] = u"home.bmp";
  HBITMAP backupBitmap = nullptr;
  HDC backupDc = nullptr;
  HDC screenDc = nullptr;
  int mapLoaded = 0;
  /* When one of these is set, Clr copies the backup back instead of reloading; installLoadedMap
     clears both. */
  int canvasFromShapes = 0;
  int canvasFromTerrain = 0;
};
extern MapCanvas mapCanvas;
