// Map sets: many sheets composed into one raster in one grid. Each pixel
// shows the first sheet, in the order given (finest first), whose valid data
// covers it; a sheet's collar (no-data, mask or alpha) covers nothing, so
// the next sheet shows through it. Every sheet comes through GDAL's warper,
// except a sheet on the grid's own lattice, which is read pixel for pixel.
#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/geo/band_rows.h"
#include "platform/geo/geo_internal.h"
#include "platform/geo_module.h"

namespace {

// Sheets one reader keeps open: a drive touches a few at a time, and a set
// of thousands must not run out of file handles.
constexpr size_t kMostOpen = 16;
// The largest read: one tile of the bitmap.
constexpr int kSide = 256;
constexpr size_t kRoom = size_t(kSide) * kSide;

struct SheetSpec {
  std::string path;
  std::vector<std::string> siblings;
  std::string crs;
  double gt[6];
  double box[4];
  double detail;
  // A sheet on the grid's own lattice (same system, same pixels, whole
  // pixels apart) is read straight at full size: its pixel (0, 0) is the
  // grid's (offsetX, offsetY).
  bool aligned = false;
  double offsetX = 0, offsetY = 0;
};

// How a sheet's bands become colours (as a picture's do), and which of its
// pixels cover.
struct Bands : BandScaling {
  int count = 1;      // bands warped: grey or palette 1, RGB 3
  bool bytes = true;  // every warped band holds bytes
  bool anyNoData = false;
  std::vector<uint8_t> paletteCovers;  // a palette's entries that are not wholly transparent
};

// One resolution of an open sheet (itself or one of its overviews) with the
// transform from a tile of the grid to its pixels.
struct Source {
  GDALDatasetH ds = nullptr;  // null: the sheet's own dataset
  void* transform = nullptr;
  void* approx = nullptr;  // wraps `transform` when the systems differ
};

struct OpenSheet {
  GDALDatasetH ds = nullptr;
  Bands bands;
  OGRSpatialReferenceH srs = nullptr;
  bool sameSystem = false;
  std::vector<double> overviewFactors;  // sheet pixels per overview pixel
  std::map<int, Source> sources;        // 0: the sheet, k: overview k - 1
  uint64_t lastUse = 0;
  bool failed = false;
};

struct Mosaic {
  std::string crs;
  double gt[6];
  int width = 0, height = 0;
  std::vector<SheetSpec> sheets;
  OGRSpatialReferenceH gridSrs = nullptr;
  std::unordered_map<int, OpenSheet> open;
  uint64_t clock = 0;
  // Warps land here: up to three colour bands and the alpha that says what
  // they cover, bytes or wider samples.
  std::vector<uint8_t> byteRows;
  std::vector<double> wideRows;
  GDALDatasetH byteTarget = nullptr, wideTarget = nullptr;
  std::vector<uint8_t> covered;
};

// Columns [c0, c1) and rows [r0, r1) of a tile.
struct Span {
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  bool empty() const { return c0 >= c1 || r0 >= r1; }
};

// Nothing covers in the span until a read says so.
void clearAlpha(Mosaic& m, const Bands& b, const Span& s) {
  for (int r = s.r0; r < s.r1; ++r) {
    const size_t at = size_t(b.count) * kRoom + size_t(r) * kSide + size_t(s.c0);
    if (b.bytes)
      std::memset(&m.byteRows[at], 0, size_t(s.c1 - s.c0));
    else
      std::fill_n(&m.wideRows[at], s.c1 - s.c0, 0.0);
  }
}

OGRSpatialReferenceH newSrs(const std::string& crs) {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  if (OSRSetFromUserInput(srs, crs.c_str()) != OGRERR_NONE) {
    OSRDestroySpatialReference(srs);
    return nullptr;
  }
  OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// A MEM dataset of one tile over our own rows: four bands of `type`.
GDALDatasetH targetOver(void* rows, GDALDataType type) {
  GDALDriverH mem = GDALGetDriverByName("MEM");
  if (!mem) return nullptr;
  GDALDatasetH ds = GDALCreate(mem, "", kSide, kSide, 0, type, nullptr);
  if (!ds) return nullptr;
  const size_t bytes = size_t(GDALGetDataTypeSizeBytes(type));
  for (int band = 0; band < 4; ++band) {
    char pointer[64];
    CPLPrintPointer(pointer, static_cast<char*>(rows) + size_t(band) * kRoom * bytes, sizeof pointer);
    std::string option = std::string("DATAPOINTER=") + pointer;
    const char* options[] = {option.c_str(), nullptr};
    if (GDALAddBand(ds, type, const_cast<char**>(options)) != CE_None) {
      GDALClose(ds);
      return nullptr;
    }
  }
  return ds;
}

bool decideBands(GDALDatasetH ds, Bands& b) {
  if (!decideBandScaling(ds, b)) return false;
  b.count = b.kind == BandScaling::Kind::Rgb ? 3 : 1;
  for (int k = 0; k < b.count; ++k) {
    b.anyNoData = b.anyNoData || b.hasNoData[k];
    b.bytes = b.bytes && GDALGetRasterDataType(GDALGetRasterBand(ds, b.colourBands[k])) == GDT_Byte;
  }
  if (b.alphaBand) b.bytes = b.bytes && GDALGetRasterDataType(GDALGetRasterBand(ds, b.alphaBand)) == GDT_Byte;
  if (b.kind == BandScaling::Kind::Palette) {
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(ds, 1));
    b.paletteCovers.assign(65536, 0);
    for (int i = 0; i < std::min(GDALGetColorEntryCount(table), 65536); ++i) {
      GDALColorEntry e;
      b.paletteCovers[size_t(i)] = GDALGetColorEntryAsRGB(table, i, &e) && (e.c4 & 0xFF) != 0;
    }
  }
  return true;
}

void closeSource(Source& s) {
  if (s.approx) GDALDestroyApproxTransformer(s.approx);
  if (s.transform) GDALDestroyGenImgProjTransformer(s.transform);
  if (s.ds) GDALClose(s.ds);
  s = Source{};
}

void closeSheet(OpenSheet& sheet) {
  for (auto& [level, source] : sheet.sources) closeSource(source);
  sheet.sources.clear();
  if (sheet.ds) GDALClose(sheet.ds);
  if (sheet.srs) OSRDestroySpatialReference(sheet.srs);
  sheet.ds = nullptr;
  sheet.srs = nullptr;
}

std::vector<const char*> siblingList(const SheetSpec& spec) {
  std::vector<const char*> list;
  for (const std::string& s : spec.siblings) list.push_back(s.c_str());
  list.push_back(nullptr);
  return list;
}

OpenSheet* openSheet(Mosaic& m, int index) {
  auto it = m.open.find(index);
  if (it != m.open.end()) {
    it->second.lastUse = ++m.clock;
    return it->second.failed ? nullptr : &it->second;
  }
  while (m.open.size() >= kMostOpen) {
    auto oldest = std::min_element(m.open.begin(), m.open.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    closeSheet(oldest->second);
    m.open.erase(oldest);
  }
  OpenSheet& sheet = m.open[index];
  sheet.lastUse = ++m.clock;
  const SheetSpec& spec = m.sheets[size_t(index)];
  std::vector<const char*> siblings = siblingList(spec);
  sheet.ds = GDALOpenEx(spec.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, sheetDrivers, nullptr,
                        const_cast<char**>(siblings.data()));
  sheet.srs = newSrs(spec.crs);
  if (!sheet.ds || !sheet.srs || !decideBands(sheet.ds, sheet.bands)) {
    closeSheet(sheet);
    sheet.failed = true;
    return nullptr;
  }
  sheet.sameSystem = OSRIsSame(sheet.srs, m.gridSrs) != 0;
  GDALRasterBandH first = GDALGetRasterBand(sheet.ds, 1);
  const int overviews = GDALGetOverviewCount(first);
  for (int i = 0; i < overviews; ++i) {
    GDALRasterBandH o = GDALGetOverview(first, i);
    const int w = o ? GDALGetRasterBandXSize(o) : 0;
    sheet.overviewFactors.push_back(w > 0 ? double(GDALGetRasterXSize(sheet.ds)) / w : 0.0);
  }
  return &sheet;
}

// The resolution of the sheet that suits `ratio` sheet pixels per tile
// pixel: the coarsest overview no coarser than that.
int chooseLevel(const OpenSheet& sheet, double ratio, double& factor) {
  int level = 0;
  factor = 1.0;
  for (size_t i = 0; i < sheet.overviewFactors.size(); ++i) {
    const double f = sheet.overviewFactors[i];
    if (f > factor && f <= ratio * 1.01) {
      factor = f;
      level = int(i) + 1;
    }
  }
  return level;
}

Source* sourceAt(Mosaic& m, OpenSheet& sheet, const SheetSpec& spec, int level, const double tileGt[6]) {
  auto it = sheet.sources.find(level);
  if (it == sheet.sources.end()) {
    Source s;
    double gt[6];
    std::memcpy(gt, spec.gt, sizeof gt);
    if (level > 0) {
      std::vector<const char*> siblings = siblingList(spec);
      const std::string option = "OVERVIEW_LEVEL=" + std::to_string(level - 1);
      const char* options[] = {option.c_str(), nullptr};
      s.ds = GDALOpenEx(spec.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, sheetDrivers, options,
                        const_cast<char**>(siblings.data()));
      if (!s.ds) return nullptr;
      const double fx = double(GDALGetRasterXSize(sheet.ds)) / GDALGetRasterXSize(s.ds);
      const double fy = double(GDALGetRasterYSize(sheet.ds)) / GDALGetRasterYSize(s.ds);
      gt[1] *= fx, gt[4] *= fx, gt[2] *= fy, gt[5] *= fy;
    }
    s.transform = GDALCreateGenImgProjTransformer4(sheet.srs, gt, m.gridSrs, tileGt, nullptr);
    if (!s.transform) {
      closeSource(s);
      return nullptr;
    }
    // Within an eighth of a pixel, as gdalwarp's default.
    if (!sheet.sameSystem) {
      s.approx = GDALCreateApproxTransformer(GDALGenImgProjTransform, s.transform, 0.125);
      if (!s.approx) {
        closeSource(s);
        return nullptr;
      }
    }
    it = sheet.sources.emplace(level, s).first;
  }
  GDALSetGenImgProjTransformerDstGeoTransform(it->second.transform, tileGt);
  return &it->second;
}

// Which pixels of a chunk of a sheet cover, for the warper: its alpha,
// its no-data or its mask, grown by one pixel. A collar's edge lies
// somewhere inside its last pixels, so the neighbour across it may begin
// anywhere within them: grown, the two always meet. A pixel the growth
// takes shows the colour of the covered pixel beside it.
struct Cover {
  const OpenSheet* sheet = nullptr;
  GDALDatasetH ds = nullptr;
  std::vector<double> samples;
  std::vector<uint8_t> valid;
};

// Runs on each chunk the warper has read, before it resamples: the chunk's
// cover replaces whatever masks GDAL made of its own.
CPLErr sheetCover(void* kernel, void* arg) {
  auto* k = static_cast<GDALWarpKernel*>(kernel);
  Cover& d = *static_cast<Cover*>(arg);
  const Bands& b = d.sheet->bands;
  const int x0 = k->nSrcXOff, y0 = k->nSrcYOff, w = k->nSrcXSize, h = k->nSrcYSize;
  const GDALDataType type = k->eWorkingDataType;
  GByte** images = k->papabySrcImage;
  if (w <= 0 || h <= 0) return CE_None;
  CPLFree(k->panUnifiedSrcValid);
  k->panUnifiedSrcValid = nullptr;
  if (k->papanBandSrcValid) {
    for (int i = 0; i < k->nBands; ++i) CPLFree(k->papanBandSrcValid[i]);
    CPLFree(k->papanBandSrcValid);
    k->papanBandSrcValid = nullptr;
  }
  if (!k->pafUnifiedSrcDensity) {
    k->pafUnifiedSrcDensity =
        static_cast<float*>(VSI_MALLOC_VERBOSE(sizeof(float) * (size_t(w) * size_t(h) + WARP_EXTRA_ELTS)));
    if (!k->pafUnifiedSrcDensity) return CE_Failure;
  }
  float* density = k->pafUnifiedSrcDensity;
  const int sheetW = GDALGetRasterXSize(d.ds), sheetH = GDALGetRasterYSize(d.ds);
  const int ax0 = std::max(x0 - 1, 0), ay0 = std::max(y0 - 1, 0);
  const int ax1 = std::min(x0 + w + 1, sheetW), ay1 = std::min(y0 + h + 1, sheetH);
  std::fill_n(density, size_t(w) * size_t(h), 0.0f);
  if (ax0 >= ax1 || ay0 >= ay1) return CE_None;
  const int aw = ax1 - ax0, ah = ay1 - ay0;
  const size_t n = size_t(aw) * size_t(ah);
  d.samples.resize(n * size_t(b.count));
  d.valid.assign(n, 1);
  for (int c = 0; c < b.count; ++c)
    if (GDALRasterIO(GDALGetRasterBand(d.ds, b.colourBands[c]), GF_Read, ax0, ay0, aw, ah,
                     &d.samples[n * size_t(c)], aw, ah, GDT_Float64, 0, 0) != CE_None)
      return CE_Failure;
  GDALRasterBandH first = GDALGetRasterBand(d.ds, b.colourBands[0]);
  const int flags = GDALGetMaskFlags(first);
  GDALRasterBandH cover = b.alphaBand ? GDALGetRasterBand(d.ds, b.alphaBand)
                          : (flags & GMF_PER_DATASET) && !(flags & (GMF_ALL_VALID | GMF_NODATA | GMF_ALPHA))
                              ? GDALGetMaskBand(first)
                              : nullptr;
  if (cover) {
    std::vector<double> values(n);
    if (GDALRasterIO(cover, GF_Read, ax0, ay0, aw, ah, values.data(), aw, ah, GDT_Float64, 0, 0) != CE_None)
      return CE_Failure;
    for (size_t i = 0; i < n; ++i) d.valid[i] = values[i] > 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if (b.anyNoData && !b.alphaBand) {
      bool missing = true;
      for (int c = 0; c < b.count && missing; ++c) missing = d.samples[n * size_t(c) + i] == b.noData[c];
      if (missing) d.valid[i] = 0;
    }
    if (b.kind == BandScaling::Kind::Palette &&
        !b.paletteCovers[size_t(std::clamp(d.samples[i], 0.0, 65535.0))])
      d.valid[i] = 0;
  }
  const size_t word = size_t(GDALGetDataTypeSizeBytes(type));
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      if (x < ax0 || x >= ax1 || y < ay0 || y >= ay1) continue;
      const size_t at = size_t(y - ay0) * size_t(aw) + size_t(x - ax0);
      const size_t out = size_t(y - y0) * size_t(w) + size_t(x - x0);
      if (d.valid[at]) {
        density[out] = 1.0f;
        continue;
      }
      for (int dy = -1; dy <= 1 && density[out] == 0.0f; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < ax0 || nx >= ax1 || ny < ay0 || ny >= ay1) continue;
          const size_t from = size_t(ny - ay0) * size_t(aw) + size_t(nx - ax0);
          if (!d.valid[from]) continue;
          for (int k = 0; k < b.count; ++k) {
            const double v = d.samples[n * size_t(k) + from];
            GByte* to = images[k] + out * word;
            if (type == GDT_Byte)
              *to = GByte(std::clamp(v, 0.0, 255.0));
            else
              std::memcpy(to, &v, sizeof v);
          }
          density[out] = 1.0f;
          break;
        }
      }
    }
  }
  return CE_None;
}

// The sheet warped into the tile's rows; false when GDAL could not read it.
bool warpSheet(Mosaic& m, OpenSheet& sheet, Source& source, const Span& span, GDALResampleAlg alg) {
  const Bands& b = sheet.bands;
  GDALDatasetH target = b.bytes ? m.byteTarget : m.wideTarget;
  // Nothing covers until the warp says so, even where it finds no source.
  clearAlpha(m, b, span);
  GDALWarpOptions* wo = GDALCreateWarpOptions();
  wo->hSrcDS = source.ds ? source.ds : sheet.ds;
  wo->hDstDS = target;
  wo->nBandCount = b.count;
  wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * size_t(b.count)));
  wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * size_t(b.count)));
  for (int k = 0; k < b.count; ++k) {
    wo->panSrcBands[k] = b.colourBands[k];
    wo->panDstBands[k] = k + 1;
  }
  wo->nDstAlphaBand = b.count + 1;
  wo->eResampleAlg = alg;
  wo->eWorkingDataType = b.bytes ? GDT_Byte : GDT_Float64;
  wo->papszWarpOptions = CSLSetNameValue(wo->papszWarpOptions, "INIT_DEST", "0");
  Cover cover;
  cover.sheet = &sheet;
  cover.ds = wo->hSrcDS;
  wo->pfnPreWarpChunkProcessor = sheetCover;
  wo->pPreWarpProcessorArg = &cover;
  wo->pfnTransformer = source.approx ? GDALApproxTransform : GDALGenImgProjTransform;
  wo->pTransformerArg = source.approx ? source.approx : source.transform;
  GDALWarpOperationH op = GDALCreateWarpOperation(wo);
  const bool ok =
      op && GDALChunkAndWarpImage(op, span.c0, span.r0, span.c1 - span.c0, span.r1 - span.r0) == CE_None;
  if (op) GDALDestroyWarpOperation(op);
  wo->pTransformerArg = nullptr;
  GDALDestroyWarpOptions(wo);
  return ok;
}

// An aligned sheet's pixels under a full-size tile, in the rows a warp would
// fill: colours, and an alpha plane that is its alpha band, its mask, or
// 255 wherever its colours are not all no-data.
bool readAligned(Mosaic& m, OpenSheet& sheet, const SheetSpec& spec, int x, int y, int w, int h, Span& span) {
  const Bands& b = sheet.bands;
  const int64_t sheetW = GDALGetRasterXSize(sheet.ds), sheetH = GDALGetRasterYSize(sheet.ds);
  const int64_t left = int64_t(x) - int64_t(spec.offsetX), top = int64_t(y) - int64_t(spec.offsetY);
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(left + w, sheetW), y1 = std::min<int64_t>(top + h, sheetH);
  span = Span{};
  if (x0 >= x1 || y0 >= y1) return true;
  const int rw = int(x1 - x0), rh = int(y1 - y0);
  span = Span{int(x0 - left), int(x1 - left), int(y0 - top), int(y1 - top)};
  const size_t offset = size_t(y0 - top) * kSide + size_t(x0 - left);
  const GDALDataType type = b.bytes ? GDT_Byte : GDT_Float64;
  const size_t unit = b.bytes ? 1 : sizeof(double);
  auto plane = [&](int k) -> void* {
    return b.bytes ? static_cast<void*>(&m.byteRows[size_t(k) * kRoom + offset])
                   : static_cast<void*>(&m.wideRows[size_t(k) * kRoom + offset]);
  };
  for (int k = 0; k < b.count; ++k)
    if (GDALRasterIO(GDALGetRasterBand(sheet.ds, b.colourBands[k]), GF_Read, int(x0), int(y0), rw, rh,
                     plane(k), rw, rh, type, int(unit), GSpacing(kSide * unit)) != CE_None)
      return false;
  GDALRasterBandH cover = nullptr;
  if (b.alphaBand) {
    cover = GDALGetRasterBand(sheet.ds, b.alphaBand);
  } else if (!b.anyNoData) {
    GDALRasterBandH first = GDALGetRasterBand(sheet.ds, b.colourBands[0]);
    const int flags = GDALGetMaskFlags(first);
    if ((flags & GMF_PER_DATASET) && !(flags & (GMF_ALL_VALID | GMF_NODATA | GMF_ALPHA)))
      cover = GDALGetMaskBand(first);
  }
  if (cover)
    return GDALRasterIO(cover, GF_Read, int(x0), int(y0), rw, rh, plane(b.count), rw, rh, type, int(unit),
                        GSpacing(kSide * unit)) == CE_None;
  for (int r = 0; r < rh; ++r) {
    for (int c = 0; c < rw; ++c) {
      const size_t at = offset + size_t(r) * kSide + size_t(c);
      bool missing = b.anyNoData;
      for (int k = 0; k < b.count && missing; ++k)
        missing = b.bytes ? m.byteRows[size_t(k) * kRoom + at] == b.noData[k]
                          : m.wideRows[size_t(k) * kRoom + at] == b.noData[k];
      if (b.bytes)
        m.byteRows[size_t(b.count) * kRoom + at] = missing ? 0 : 255;
      else
        m.wideRows[size_t(b.count) * kRoom + at] = missing ? 0.0 : 255.0;
    }
  }
  return true;
}

// The warped sheet's colours where it covers and nothing did before; the
// count of pixels it filled.
size_t fillUncovered(Mosaic& m, const OpenSheet& sheet, const Span& span, int outW, uint32_t* out,
                     size_t stride) {
  const Bands& b = sheet.bands;
  size_t filled = 0;
  for (int r = span.r0; r < span.r1; ++r) {
    uint32_t* row = out + size_t(r) * stride;
    uint8_t* covered = &m.covered[size_t(r) * size_t(outW)];
    const size_t base = size_t(r) * kSide;
    for (int c = span.c0; c < span.c1; ++c) {
      if (covered[c]) continue;
      const size_t at = base + size_t(c);
      uint32_t colour;
      if (b.bytes) {
        if (!m.byteRows[size_t(b.count) * kRoom + at]) continue;
        const uint8_t v = m.byteRows[at];
        if (b.kind == BandScaling::Kind::Palette) {
          if (!b.paletteCovers[v]) continue;
          colour = b.palette[v];
        } else if (b.kind == BandScaling::Kind::Rgb) {
          colour = uint32_t(v) | uint32_t(m.byteRows[kRoom + at]) << 8 |
                   uint32_t(m.byteRows[2 * kRoom + at]) << 16;
        } else {
          colour = uint32_t(v) * 0x010101u;
        }
      } else {
        if (!(m.wideRows[size_t(b.count) * kRoom + at] > 0.0)) continue;
        if (b.kind == BandScaling::Kind::Palette) {
          const double v = m.wideRows[at];
          const size_t index = size_t(std::clamp(v, 0.0, 65535.0));
          if (!b.paletteCovers[index]) continue;
          colour = b.palette[index];
        } else {
          colour = 0;
          for (int k = 0; k < 3; ++k) {
            const int band = b.count == 3 ? k : 0;
            const double v = m.wideRows[size_t(band) * kRoom + at];
            colour |= uint32_t(toByte((v - b.low[band]) * b.scale[band])) << (8 * k);
          }
        }
      }
      row[c] = colour;
      covered[c] = 1;
      ++filled;
    }
  }
  return filled;
}

}  // namespace

const char* const sheetDrivers[] = {"GTiff",   "COG",  "BSB", "JP2OpenJPEG", "GIF", "HFA",  "NITF",
                                    "MBTiles", "GPKG", "PNG", "JPEG",        "BMP", nullptr};

void* openMosaic(const GeoMosaic* spec) {
  if (!spec || !spec->crs || spec->width <= 0 || spec->height <= 0 || spec->sheetCount < 0) return nullptr;
  startGdal();
  QuietGdal quiet;
  auto m = new Mosaic;
  m->crs = spec->crs;
  std::memcpy(m->gt, spec->geoTransform, sizeof m->gt);
  m->width = spec->width;
  m->height = spec->height;
  for (int i = 0; i < spec->sheetCount; ++i) {
    const GeoMosaicSheet& s = spec->sheets[i];
    SheetSpec sheet;
    sheet.path = s.path ? s.path : "";
    for (const char* const* p = s.siblings; p && *p; ++p) sheet.siblings.push_back(*p);
    sheet.crs = s.crs ? s.crs : "";
    std::memcpy(sheet.gt, s.geoTransform, sizeof sheet.gt);
    std::memcpy(sheet.box, s.box, sizeof sheet.box);
    sheet.detail = s.detail;
    m->sheets.push_back(std::move(sheet));
  }
  m->gridSrs = newSrs(m->crs);
  double inverse[6];
  if (GDALInvGeoTransform(m->gt, inverse)) {
    for (SheetSpec& sheet : m->sheets) {
      const double* g = m->gt;
      const double* t = sheet.gt;
      bool same = true;
      for (int k : {1, 2, 4, 5})
        same = same && std::fabs(t[k] - g[k]) <= 1e-9 * (std::fabs(g[1]) + std::fabs(g[5]));
      const double ox = inverse[0] + t[0] * inverse[1] + t[3] * inverse[2];
      const double oy = inverse[3] + t[0] * inverse[4] + t[3] * inverse[5];
      if (same && std::fabs(ox - std::round(ox)) < 1e-6 && std::fabs(oy - std::round(oy)) < 1e-6) {
        sheet.aligned = true;
        sheet.offsetX = std::round(ox);
        sheet.offsetY = std::round(oy);
      }
    }
  }
  m->byteRows.assign(4 * kRoom, 0);
  m->covered.assign(kRoom, 0);
  m->byteTarget = targetOver(m->byteRows.data(), GDT_Byte);
  if (!m->gridSrs || !m->byteTarget) {
    closeMosaic(m);
    return nullptr;
  }
  return m;
}

bool readMosaic(void* handle, int x, int y, int w, int h, int outW, int outH, uint32_t* out, size_t stride) {
  auto* m = static_cast<Mosaic*>(handle);
  if (!m || w <= 0 || h <= 0 || outW <= 0 || outH <= 0 || outW > kSide || outH > kSide) return false;
  QuietGdal quiet;
  for (int r = 0; r < outH; ++r) std::fill_n(out + size_t(r) * stride, outW, kPictureBackground);
  std::fill_n(m->covered.begin(), size_t(outW) * size_t(outH), uint8_t(0));
  size_t left = size_t(outW) * size_t(outH);
  // The tile as a grid of its own: the window of the grid reduced to outW x outH.
  const double sx = double(w) / outW, sy = double(h) / outH;
  const double* g = m->gt;
  const double tileGt[6] = {g[0] + x * g[1] + y * g[2], g[1] * sx, g[2] * sy,
                            g[3] + x * g[4] + y * g[5], g[4] * sx, g[5] * sy};
  const double shrink = std::sqrt(sx * sy);
  for (size_t i = 0; i < m->sheets.size() && left > 0; ++i) {
    const SheetSpec& spec = m->sheets[i];
    if (spec.box[2] <= x || spec.box[0] >= double(x) + w || spec.box[3] <= y || spec.box[1] >= double(y) + h)
      continue;
    OpenSheet* sheet = openSheet(*m, int(i));
    if (!sheet) continue;  // a sheet that cannot be read lets the next show
    // Samples deeper than bytes land in rows of their own, made when first needed.
    if (!sheet->bands.bytes && !m->wideTarget) {
      m->wideRows.assign(4 * kRoom, 0.0);
      m->wideTarget = targetOver(m->wideRows.data(), GDT_Float64);
      if (!m->wideTarget) continue;
    }
    if (spec.aligned && w == outW && h == outH && sheet->sameSystem) {
      Span span;
      if (readAligned(*m, *sheet, spec, x, y, w, h, span) && !span.empty())
        left -= fillUncovered(*m, *sheet, span, outW, out, stride);
      continue;
    }
    // The tile's pixels that the sheet's box touches.
    Span span{std::max(0, int(std::floor((spec.box[0] - x) / sx))),
              std::min(outW, int(std::ceil((spec.box[2] - x) / sx))),
              std::max(0, int(std::floor((spec.box[1] - y) / sy))),
              std::min(outH, int(std::ceil((spec.box[3] - y) / sy)))};
    if (span.empty()) continue;
    const double ratio = spec.detail * shrink;
    double factor;
    const int level = chooseLevel(*sheet, ratio, factor);
    Source* source = sourceAt(*m, *sheet, spec, level, tileGt);
    if (!source) continue;
    // Palettes keep their colours; shrinking averages, as a picture's
    // overviews do.
    const GDALResampleAlg alg = sheet->bands.kind != BandScaling::Kind::Palette && ratio / factor >= 1.5
                                    ? GRA_Average
                                    : GRA_NearestNeighbour;
    if (!warpSheet(*m, *sheet, *source, span, alg)) continue;
    left -= fillUncovered(*m, *sheet, span, outW, out, stride);
  }
  return true;
}

void closeMosaic(void* handle) {
  auto* m = static_cast<Mosaic*>(handle);
  if (!m) return;
  for (auto& [index, sheet] : m->open) closeSheet(sheet);
  if (m->byteTarget) GDALClose(m->byteTarget);
  if (m->wideTarget) GDALClose(m->wideTarget);
  if (m->gridSrs) OSRDestroySpatialReference(m->gridSrs);
  delete m;
}
