#pragma once

#include "platform/platform.h"

// Makes `picture` the map canvas, freeing the one before (its backup stays).
void installPicture(HBITMAP picture);
// A map the user loaded (a picture or a set) replaces whatever canvas there
// was: no backup, neither creator flag.
void installLoadedMap(HBITMAP picture);
// "Clr": the canvas back as it was made, without tracks and logs.
void restoreCanvas(HWND window);
