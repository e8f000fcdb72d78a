// GDAL bands to COLORREF rows.
#include "platform/geo/band_rows.h"

#include <cpl_string.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The largest value of an alpha band: 255 for bytes, the full range of
// 16-bit samples (or of the bits a TIFF says it uses), else the data's own.
double alphaRange(GDALRasterBandH band) {
  const GDALDataType type = GDALGetRasterDataType(band);
  if (type == GDT_Byte) return 255.0;
  // A TIFF that stores 12-bit samples gives (1 << 12) - 1 = 4095; NBITS values outside 1..31 fall
  // through to the type's own range.
  if (const char* bits = GDALGetMetadataItem(band, "NBITS", "IMAGE_STRUCTURE")) {
    const int n = std::atoi(bits);
    if (n > 0 && n < 32) return double((uint32_t(1) << n) - 1);
  }
  if (type == GDT_UInt16) return 65535.0;
  double minMax[2] = {0, 0};
  // Otherwise it uses the band's largest value, where GDAL may approximate it. If the statistics
  // fail or the maximum is not above zero, the range is 1, so the scale taken from it stays
  // finite.
  if (GDALComputeRasterMinMax(band, TRUE, minMax) == CE_None && minMax[1] > 0) return minMax[1];
  return 1.0;
}

// Blends each of the three low bytes with white by alpha, so the top byte stays zero. For example,
// channel 100 at alpha 0.5 gives 100*0.5 + 127.5 = 177.5 before toByte. Zero, negative or NaN
// alpha gives kPictureBackground.
uint32_t overBackground(uint32_t colour, double alpha) {
  if (alpha >= 1.0) return colour;
  if (!(alpha > 0.0)) return kPictureBackground;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((colour >> shift) & 0xFF);
    out |= uint32_t(toByte(c * alpha + 255.0 * (1.0 - alpha))) << shift;
  }
  return out;
}

// Room for one window's samples, kept from window to window: a window is a
// band of rows a few megabytes large, which fresh memory would fault in anew
// each time.
template <typename T>
T* scratch(size_t count) {
  // There is one buffer per thread and sample type. It only grows, and its contents are not
  // cleared. A pointer from it lasts until a larger request of the same type on the same thread.
  static thread_local std::vector<T> room;
  if (room.size() < count) room.resize(count);
  return room.data();
}

}  // namespace

bool decideBandScaling(GDALDatasetH ds, BandScaling& s) {
  s = BandScaling{};
  const int count = GDALGetRasterCount(ds);
  if (count < 1) return false;
  auto interpretation = [&](int band) {
    return GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, band));
  };
  GDALRasterBandH first = GDALGetRasterBand(ds, 1);
  GDALColorTableH table = GDALGetRasterColorTable(first);
  // Only one or two bands with a colour table on band 1 count as paletted. The table is widened to
  // 65536 entries, with unused ones 0, so any 16-bit index read later needs no bounds test.
  if (count < 3 && interpretation(1) == GCI_PaletteIndex && table) {
    s.kind = BandScaling::Kind::Palette;
    const int entries = std::min(GDALGetColorEntryCount(table), 65536);
    s.palette.assign(65536, 0);
    for (int i = 0; i < entries; ++i) {
      GDALColorEntry e;
      if (!GDALGetColorEntryAsRGB(table, i, &e)) continue;
      const uint32_t colour =
          uint32_t(e.c1 & 0xFF) | uint32_t(e.c2 & 0xFF) << 8 | uint32_t(e.c3 & 0xFF) << 16;
      // The entry's fourth component is its alpha, so the blend is done here once rather than for
      // each pixel.
      s.palette[size_t(i)] = overBackground(colour, (e.c4 & 0xFF) / 255.0);
    }
    return true;
  }
  int colours = 1;
  if (count >= 3) {
    s.kind = BandScaling::Kind::Rgb;
    s.colourBands[1] = 2;
    s.colourBands[2] = 3;
    colours = 3;
  }
  // Grey with alpha (as gdalwarp -dstalpha makes of a grey scan), or RGB with it.
  for (int band = colours + 1; band <= count && !s.alphaBand; ++band)
    if (interpretation(band) == GCI_AlphaBand) s.alphaBand = band;
  // The first alpha band after the colour bands is used. alphaScale turns its raw values into
  // 0..1, for example 1/65535 for 16-bit samples.
  if (s.alphaBand) s.alphaScale = 1.0 / alphaRange(GDALGetRasterBand(ds, s.alphaBand));
  for (int k = 0; k < colours; ++k) {
    GDALRasterBandH band = GDALGetRasterBand(ds, s.colourBands[k]);
    int has = 0;
    s.noData[k] = GDALGetRasterNoDataValue(band, &has);
    s.hasNoData[k] = has != 0;
    // Byte bands are used as they are. Any other type clears plainBytes and stretches its min..max
    // onto 0..255: 100..1100 gives low 100 and scale 0.255. A failed min/max fails the whole
    // decision.
    if (GDALGetRasterDataType(band) == GDT_Byte) continue;
    s.plainBytes = false;
    double minMax[2] = {0, 255};
    if (GDALComputeRasterMinMax(band, TRUE, minMax) != CE_None) return false;
    s.low[k] = minMax[0];
    // A band of one value shows as its lowest colour.
    s.scale[k] = minMax[1] > minMax[0] ? 255.0 / (minMax[1] - minMax[0]) : 0.0;
  }
  // A grey image copies band 0's stretch and no-data value to all three channels, because the
  // reader feeds its one band to each channel.
  if (colours == 1) {
    for (int k = 1; k < 3; ++k) {
      s.low[k] = s.low[0];
      s.scale[k] = s.scale[0];
      s.hasNoData[k] = s.hasNoData[0];
      s.noData[k] = s.noData[0];
    }
  }
  // No-data needs the per-sample test of the double path, so it rules out the byte copy.
  if (s.hasNoData[0] || s.hasNoData[1] || s.hasNoData[2]) s.plainBytes = false;
  return true;
}

bool readBandWindow(GDALDatasetH ds, const BandScaling& s, int x0, int y0, int windowWidth, int windowHeight,
                    uint32_t* rows, size_t stride, int outWidth, int outHeight) {
  // An empty window succeeds and writes nothing. Otherwise the output is outWidth by outHeight, or
  // the window's own size where these are not positive, written stride elements apart.
  if (windowWidth <= 0 || windowHeight <= 0) return true;
  const int width = outWidth > 0 ? outWidth : windowWidth;
  const int height = outHeight > 0 ? outHeight : windowHeight;
  const size_t pixels = size_t(width) * size_t(height);
  GDALRasterIOExtraArg shrink;
  INIT_RASTERIO_EXTRA_ARG(shrink);
  // Palette indices cannot be averaged, so the nearest one is taken. Colour and alpha samples are
  // averaged when the window is shrunk.
  shrink.eResampleAlg = s.kind == BandScaling::Kind::Palette ? GRIORA_NearestNeighbour : GRIORA_Average;
  auto readBand = [&](int band, void* out, GDALDataType type) {
    return GDALRasterIOEx(GDALGetRasterBand(ds, band), GF_Read, x0, y0, windowWidth, windowHeight, out, width,
                          height, type, 0, 0, &shrink) == CE_None;
  };
  if (s.kind == BandScaling::Kind::Palette) {
    uint16_t* indices = scratch<uint16_t>(pixels);
    if (!readBand(1, indices, GDT_UInt16)) return false;
    for (int r = 0; r < height; ++r) {
      uint32_t* out = rows + size_t(r) * stride;
      const uint16_t* in = indices + size_t(r) * size_t(width);
      for (int x = 0; x < width; ++x) out[x] = s.palette[in[x]];
    }
    return true;
  }
  const int colours = s.kind == BandScaling::Kind::Rgb ? 3 : 1;
  double* alpha = nullptr;
  if (s.alphaBand) {
    alpha = scratch<double>(pixels);
    if (!readBand(s.alphaBand, alpha, GDT_Float64)) return false;
  }
  auto finish = [&](uint32_t colour, size_t at) {
    return alpha ? overBackground(colour, alpha[at] * s.alphaScale) : colour;
  };
  if (s.plainBytes) {
    // The file's own interleaving, which GDAL copies without reshuffling.
    uint8_t* bytes = scratch<uint8_t>(pixels * size_t(colours));
    // Pixel spacing colours, line spacing width*colours and band spacing 1 give interleaved bytes:
    // pixel x of row r starts at (r*width + x)*3.
    int bandMap[3] = {s.colourBands[0], s.colourBands[1], s.colourBands[2]};
    if (GDALDatasetRasterIOEx(ds, GF_Read, x0, y0, windowWidth, windowHeight, bytes, width, height, GDT_Byte,
                              colours, bandMap, colours, GSpacing(width) * colours, 1, &shrink) != CE_None)
      return false;
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = bytes + size_t(r) * size_t(width) * size_t(colours);
      uint32_t* out = rows + size_t(r) * stride;
      if (colours == 3) {
        for (int x = 0; x < width; ++x, in += 3)
          out[x] = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
      } else {
        // Grey byte g fills all three channels, so 0x80 becomes 0x808080.
        for (int x = 0; x < width; ++x) out[x] = uint32_t(in[x]) * 0x010101u;
      }
      if (alpha) {
        const size_t at = size_t(r) * size_t(width);
        for (int x = 0; x < width; ++x) out[x] = finish(out[x], at + size_t(x));
      }
    }
    return true;
  }
  // Band k's plane of doubles starts at pixels*k.
  double* samples = scratch<double>(pixels * size_t(colours));
  for (int k = 0; k < colours; ++k)
    if (!readBand(s.colourBands[k], samples + pixels * size_t(k), GDT_Float64)) return false;
  for (int r = 0; r < height; ++r) {
    uint32_t* out = rows + size_t(r) * stride;
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(r) * size_t(width) + size_t(x);
      uint32_t colour = 0;
      bool missing = true;
      // A grey image reads its one plane for all three channels. A pixel counts as missing only
      // when every channel is NaN or its no-data value.
      for (int k = 0; k < 3; ++k) {
        const double v = samples[at + pixels * size_t(colours == 3 ? k : 0)];
        missing = missing && (std::isnan(v) || (s.hasNoData[k] && v == s.noData[k]));
        colour |= uint32_t(toByte((v - s.low[k]) * s.scale[k])) << (8 * k);
      }
      out[x] = missing ? kPictureBackground : finish(colour, at);
    }
  }
  return true;
}
