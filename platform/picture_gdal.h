// Pictures whose formats have no decoder of our own, read through GDAL.
#pragma once

#include "platform/platform.h"
#include "platform/raster_internal.h"

// Null for a file GDAL cannot read as a picture, and for the formats our own
// decoders own (so a damaged BMP, PNG or JPEG stays refused) unless
// `tooLargeForWhole` says our decoder found it too large to hold: then it is
// read by windows. Tile sets, mosaics and pictures above the window budget
// come back as tiled bitmaps.
BitmapObject* decodePictureWithGdal(LPCWSTR path, bool tooLargeForWhole = false);
