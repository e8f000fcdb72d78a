// A GDAL raster's bands as rows of COLORREF (0x00BBGGRR): grey, grey with
// alpha, RGB, RGBA or a palette, of any sample type. How the bands become
// colours is decided once per dataset; then any window of the raster is read
// with it, so a picture read whole and one read window by window look the
// same.
#pragma once

#include <gdal.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct BandScaling {
  enum class Kind { Grey, Rgb, Palette } kind = Kind::Grey;
  int colourBands[3] = {1, 1, 1};  // GDAL band numbers: grey, or red, green and blue
  int alphaBand = 0;               // 0: opaque
  // Every colour band is 8-bit and taken as it is, so rows are read as bytes.
  bool plainBytes = true;
  // A colour value is (sample - low) * scale, rounded and held to 0..255: the
  // band's range (its statistics, or its data's minimum and maximum) spread
  // over 0..255, as GDAL's own tools scale deeper samples down to 8 bits.
  double low[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};
  bool hasNoData[3] = {false, false, false};
  double noData[3] = {0, 0, 0};
  double alphaScale = 1.0 / 255.0;  // alpha sample to 0..1
  std::vector<uint32_t> palette;    // Kind::Palette: index to colour, alpha already applied
};

// A scaled sample as a colour byte, rounded and held to 0..255 (NaN gives 0).
inline uint8_t toByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 254.5) return 255;
  return uint8_t(v + 0.5);
}

// Where a picture is transparent (alpha, no-data) the map shows paper white.
constexpr uint32_t kPictureBackground = 0x00FFFFFF;

// False when the dataset has no band to draw.
bool decideBandScaling(GDALDatasetH dataset, BandScaling& scaling);

// The window (x, y, width, height) of the raster into `rows`, shrunk to
// outWidth x outHeight (averaged, a palette's indices picked; 0 keeps the
// window's size): row r at rows + r * stride. False when GDAL cannot read it.
bool readBandWindow(GDALDatasetH dataset, const BandScaling& scaling, int x, int y, int width, int height,
                    uint32_t* rows, size_t stride, int outWidth = 0, int outHeight = 0);
