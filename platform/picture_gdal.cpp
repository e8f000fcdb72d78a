// GDAL behind the picture load: pixels of GeoTIFF, BSB/KAP, JPEG 2000 and the
// like go straight into the bitmap rows, and georeferencing is read in the
// picture's own coordinate system.
#include "platform/picture_gdal.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/georeference.h"
#include "platform/picture_internal.h"
#include "platform/utf8.h"

namespace {

// Raster formats read for their pixels; a short list keeps GDAL's wider reach
// (virtual files, network, databases) out of the picture load.
const char* const pictureDrivers[] = {"GTiff", "COG", "BSB", "JP2OpenJPEG", "GIF", "HFA", "NITF", nullptr};
// Where georeferencing may come from: the above plus our own formats, whose
// world files and .aux.xml GDAL finds.
const char* const georeferenceDrivers[] = {"GTiff", "COG", "BSB", "JP2OpenJPEG", "GIF",  "HFA",
                                           "NITF",  "PNG", "BMP", "JPEG",        nullptr};

void startGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    // Blocks pass through GDAL's cache on their way into the bitmap: a small
    // cache keeps a large sheet from being held twice.
    GDALSetCacheMax64(int64_t(64) << 20);
  });
}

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

struct Dataset {
  GDALDatasetH handle;
  Dataset(const std::string& path, const char* const* drivers)
      : handle(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)) {}
  ~Dataset() {
    if (handle) GDALClose(handle);
  }
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;
};

// Only files that start like one of the formats GDAL is asked for reach it:
// anything else (an empty or zeroed file, a picture our own decoders refused)
// is refused without starting GDAL, which costs megabytes the first time.
bool looksLikeGdalPicture(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char m[16] = {};
  size_t n = std::fread(m, 1, sizeof m, f);
  std::fclose(f);
  auto starts = [&](const char* text) {
    return n >= std::strlen(text) && std::memcmp(m, text, std::strlen(text)) == 0;
  };
  bool tiff =
      starts("II*") || starts("II+") || (starts("MM") && n >= 4 && m[2] == 0 && (m[3] == 42 || m[3] == 43));
  bool jp2 = (n >= 12 && std::memcmp(m, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0) ||
             (n >= 4 && m[0] == 0xFF && m[1] == 0x4F && m[2] == 0xFF && m[3] == 0x51);
  // A BSB/KAP chart starts with comment lines or a three-letter tag.
  bool kap = starts("!") ||
             (n >= 4 && std::isupper(m[0]) && std::isupper(m[1]) && std::isupper(m[2]) && m[3] == '/');
  return tiff || jp2 || kap || starts("GIF8") || starts("NITF") || starts("NSIF") ||
         starts("EHFA_HEADER_TAG");
}

std::string wktOf(OGRSpatialReferenceH srs) {
  if (!srs) return {};
  char* wkt = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", nullptr};
  std::string out;
  if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt) out = wkt;
  CPLFree(wkt);
  return out;
}

// A world file's coordinate system often sits beside it as an ESRI .prj,
// which GDAL's PNG, JPEG and BMP readers leave unread.
std::string siblingPrj(const std::string& picture) {
  size_t dot = picture.find_last_of('.');
  size_t slash = picture.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string prj = picture.substr(0, dot) + ".prj";
  FILE* f = std::fopen(prj.c_str(), "rb");
  if (!f) return {};
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  std::string wkt;
  char* lines[] = {text.data(), nullptr};
  if (OSRImportFromESRI(srs, lines) == OGRERR_NONE) wkt = wktOf(srs);
  OSRDestroySpatialReference(srs);
  return wkt;
}

bool fitGcps(int count, const GDAL_GCP* gcps, double* geoTransform) {
  // Least squares over every point: scanned sheets are never exactly affine.
  return count >= 2 && GDALGCPsToGeoTransform(count, gcps, geoTransform, TRUE);
}

bool readPaletteRows(GDALRasterBandH band, BitmapObject* bitmap) {
  GDALColorTableH table = GDALGetRasterColorTable(band);
  int entries = table ? GDALGetColorEntryCount(table) : 0;
  std::vector<COLORREF> colours(65536, 0);
  for (int i = 0; i < entries && i < 65536; ++i) {
    GDALColorEntry e;
    if (GDALGetColorEntryAsRGB(table, i, &e))
      colours[size_t(i)] = COLORREF(e.c1 & 0xFF) | COLORREF(e.c2 & 0xFF) << 8 | COLORREF(e.c3 & 0xFF) << 16;
  }
  const int width = bitmap->width;
  const int chunk = 64;
  std::vector<uint16_t> indices(size_t(width) * chunk);
  for (int y = 0; y < bitmap->height; y += chunk) {
    int rows = std::min(chunk, bitmap->height - y);
    if (GDALRasterIO(band, GF_Read, 0, y, width, rows, indices.data(), width, rows, GDT_UInt16, 0, 0) !=
        CE_None)
      return false;
    for (int r = 0; r < rows; ++r) {
      COLORREF* out = bitmap->row(y + r);
      const uint16_t* in = indices.data() + size_t(r) * size_t(width);
      for (int x = 0; x < width; ++x) out[x] = colours[in[x]];
    }
  }
  return true;
}

// Rows come a band of blocks at a time in the file's own interleaving, which
// GDAL copies without reshuffling; widening to COLORREF (0x00BBGGRR, in memory
// R, G, B, 0) is ours.
bool readColourRows(GDALDatasetH ds, int bands, BitmapObject* bitmap) {
  const int width = bitmap->width, height = bitmap->height;
  int blockWidth = 0, blockHeight = 0;
  GDALGetBlockSize(GDALGetRasterBand(ds, 1), &blockWidth, &blockHeight);
  int chunk = std::max(1, blockHeight);
  if (chunk < 64) chunk = (64 / chunk) * chunk;
  chunk = std::min(chunk, height);
  std::vector<uint8_t> rows(size_t(width) * size_t(chunk) * size_t(bands));
  int bandMap[3] = {1, 2, 3};
  for (int y = 0; y < height; y += chunk) {
    const int n = std::min(chunk, height - y);
    if (GDALDatasetRasterIO(ds, GF_Read, 0, y, width, n, rows.data(), width, n, GDT_Byte, bands, bandMap,
                            bands, width * bands, 1) != CE_None)
      return false;
    for (int r = 0; r < n; ++r) {
      const uint8_t* in = rows.data() + size_t(r) * size_t(width) * size_t(bands);
      COLORREF* out = bitmap->row(y + r);
      if (bands == 3) {
        for (int x = 0; x < width; ++x, in += 3)
          out[x] = COLORREF(in[0]) | COLORREF(in[1]) << 8 | COLORREF(in[2]) << 16;
      } else {
        for (int x = 0; x < width; ++x) out[x] = COLORREF(in[x]) * 0x010101u;
      }
    }
  }
  return true;
}

BitmapObject* readPixels(GDALDatasetH ds) {
  const int width = GDALGetRasterXSize(ds), height = GDALGetRasterYSize(ds);
  const int bands = GDALGetRasterCount(ds);
  if (bands < 1 || !pictureFitsMemory(uint64_t(width), uint64_t(height))) return nullptr;
  BitmapObject* bitmap = newBitmap(width, height, 32);
  if (!bitmap) return nullptr;
  GDALRasterBandH first = GDALGetRasterBand(ds, 1);
  bool ok;
  if (bands < 3 && GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex &&
      GDALGetRasterColorTable(first)) {
    ok = readPaletteRows(first, bitmap);
  } else {
    ok = readColourRows(ds, std::min(bands, 3), bitmap);
  }
  if (!ok) {
    discardPicture(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace

BitmapObject* decodePictureWithGdal(LPCWSTR path) {
  if (!path) return nullptr;
  std::string file = utf16ToUtf8(path);
  if (file.empty() || !looksLikeGdalPicture(file)) return nullptr;
  startGdal();
  QuietGdal quiet;
  Dataset ds(file, pictureDrivers);
  return ds.handle ? readPixels(ds.handle) : nullptr;
}

BOOL SHGetPictureGeoreference(LPCWSTR path, PICTUREGEOREFERENCE* out) {
  if (!path || !out) return FALSE;
  std::string file = utf16ToUtf8(path);
  if (file.empty()) return FALSE;
  startGdal();
  QuietGdal quiet;
  Dataset ds(file, georeferenceDrivers);
  if (!ds.handle) return FALSE;
  double gt[6];
  if (GDALGetGeoTransform(ds.handle, gt) == CE_None) {
    std::memcpy(out->geoTransform, gt, sizeof gt);
    out->crs = wktOf(GDALGetSpatialRef(ds.handle));
    if (out->crs.empty()) out->crs = siblingPrj(file);
    return TRUE;
  }
  if (fitGcps(GDALGetGCPCount(ds.handle), GDALGetGCPs(ds.handle), gt)) {
    std::memcpy(out->geoTransform, gt, sizeof gt);
    out->crs = wktOf(GDALGetGCPSpatialRef(ds.handle));
    return TRUE;
  }
  return FALSE;
}

BOOL SHReadOziCalibration(LPCWSTR path, PICTUREGEOREFERENCE* out) {
  if (!path || !out) return FALSE;
  std::string file = utf16ToUtf8(path);
  if (file.empty()) return FALSE;
  startGdal();
  QuietGdal quiet;
  double gt[6];
  for (double& v : gt) v = NAN;
  char* wkt = nullptr;
  int count = 0;
  GDAL_GCP* gcps = nullptr;
  BOOL found = FALSE;
  if (GDALLoadOziMapFile(file.c_str(), gt, &wkt, &count, &gcps)) {
    bool fitted = count > 0 ? fitGcps(count, gcps, gt) : std::isfinite(gt[1]);
    if (fitted && wkt && *wkt) {
      OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt);
      std::memcpy(out->geoTransform, gt, sizeof gt);
      out->crs = srs ? wktOf(srs) : std::string(wkt);
      if (srs) OSRDestroySpatialReference(srs);
      found = TRUE;
    }
  }
  if (gcps) {
    GDALDeinitGCPs(count, gcps);
    CPLFree(gcps);
  }
  CPLFree(wkt);
  return found;
}
