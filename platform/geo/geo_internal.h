// What the GDAL and PROJ module's own files share.
#pragma once

#include <cpl_error.h>

#include <cstddef>
#include <cstdint>

// GDAL with its drivers, once, however many threads ask.
void startGdal();

// GDAL speaks to stderr by default; the program reports its own refusals.
struct QuietGdal {
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() {
    CPLPopErrorHandler();
    CPLErrorReset();
  }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// What GDAL reads as a map set's sheet: the windowed maps' formats less
// mosaics of sheets, with BMP, PNG and JPEG.
extern const char* const sheetDrivers[];

// Map sets: one raster composed of many sheets (mosaic.cpp).
struct GeoMosaic;
void* openMosaic(const GeoMosaic* mosaic);
bool readMosaic(void* mosaic, int x, int y, int w, int h, int outW, int outH, uint32_t* out, size_t stride);
void closeMosaic(void* mosaic);
