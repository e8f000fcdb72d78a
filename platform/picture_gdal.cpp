// Pictures, georeferencing, coordinate systems and geodesics through the GDAL and PROJ
// module, loaded on the first call that needs it.
#include "platform/picture_gdal.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/geo_module.h"
#include "platform/geodesic.h"
#include "platform/georeference.h"
#include "platform/picture_internal.h"
#include "platform/program_module.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"

namespace {

const GeoModule* loadGeoModule() {
  std::string why;
  auto entry = reinterpret_cast<const GeoModule* (*)()>(
      openProgramModule("libkestra_geo.so", KESTRA_GEO_MODULE, kGeoModuleEntry, why));
  const GeoModule* module = entry ? entry() : nullptr;
  if (module && module->version == kGeoModuleVersion) return module;
  if (entry) why = "libkestra_geo.so: not this program's module";
  std::fprintf(stderr, "kestra: georeferenced maps are unavailable (%s)\n", why.c_str());
  return nullptr;
}

const GeoModule* geoModule() {
  static const GeoModule* const module = loadGeoModule();
  return module;
}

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
  // MBTiles and GeoPackage are SQLite databases; a VRT mosaic is XML.
  bool tileSet = starts("SQLite format 3") || starts("<VRTDataset");
  return tiff || jp2 || kap || tileSet || starts("GIF8") || starts("NITF") || starts("NSIF") ||
         starts("EHFA_HEADER_TAG");
}

// The world file, MapInfo table or .aux.xml beside a BMP, PNG or JPEG that
// GDAL would read its georeferencing from: without one, there is nothing for
// the module to find.
bool hasGeoreferenceSibling(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  std::string stem = file, ext;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = file.substr(0, dot);
    ext = file.substr(dot + 1);
  }
  std::vector<std::string> names = {file + ".aux.xml", stem + ".wld", stem + ".tab"};
  if (!ext.empty()) {
    names.push_back(stem + "." + ext + "w");
    names.push_back(stem + "." + ext.substr(0, 1) + ext.substr(ext.size() - 1) + "w");
  }
  for (const std::string& name : names) {
    std::u16string found;
    if (findFileIgnoringCase(utf8ToUtf16(name).c_str(), found)) return true;
  }
  return false;
}

bool startsLikeOwnFormat(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  uint8_t m[8] = {};
  const size_t n = std::fread(m, 1, sizeof m, f);
  std::fclose(f);
  return pictureFormatOf(m, n) != PictureFormat::Unknown;
}

struct Sink {
  BitmapObject* bitmap = nullptr;
  static bool begin(void* context, int width, int height) {
    Sink* self = static_cast<Sink*>(context);
    if (self->bitmap || !pictureFitsMemory(uint64_t(width), uint64_t(height))) return false;
    self->bitmap = newBitmap(width, height, 32);
    return self->bitmap != nullptr;
  }
  static uint32_t* row(void* context, int y) { return static_cast<Sink*>(context)->bitmap->row(y); }
};

// Tiles read through the module, each worker thread with its own handle.
class GdalTileReader : public TileReader {
 public:
  GdalTileReader(const GeoModule* m, void* r) : module(m), raster(r) {}
  ~GdalTileReader() override { module->closeRaster(raster); }
  bool read(int64_t x, int64_t y, int w, int h, int outW, int outH, COLORREF* out, size_t stride) override {
    return module->readRaster(raster, int(x), int(y), w, h, outW, outH, out, stride);
  }

 private:
  const GeoModule* module;
  void* raster;
};

// The first reader (the program thread's) is the handle the load opened.
class GdalTileSource : public TileSource {
 public:
  GdalTileSource(const GeoModule* m, std::string f, bool own, void* first)
      : module(m), file(std::move(f)), ownFormat(own), opened(first) {}
  ~GdalTileSource() override {
    if (opened) module->closeRaster(opened);
  }
  std::unique_ptr<TileReader> newReader() override {
    GeoRasterInfo info;
    void* raster = std::exchange(opened, nullptr);
    if (!raster) raster = module->openRaster(file.c_str(), ownFormat, &info);
    if (!raster) return nullptr;
    return std::make_unique<GdalTileReader>(module, raster);
  }

 private:
  const GeoModule* module;
  std::string file;
  bool ownFormat;
  void* opened;
};

BOOL readWith(bool (*read)(const char*, double*, char**), const std::string& file, PICTUREGEOREFERENCE* out) {
  double gt[6];
  char* wkt = nullptr;
  if (!read(file.c_str(), gt, &wkt)) return FALSE;
  std::memcpy(out->geoTransform, gt, sizeof gt);
  out->crs = wkt ? wkt : "";
  geoModule()->freeText(wkt);
  return TRUE;
}

}  // namespace

BitmapObject* decodePictureWithGdal(LPCWSTR path, bool tooLargeForWhole) {
  if (!path) return nullptr;
  std::string file = utf16ToUtf8(path);
  if (file.empty() || (!tooLargeForWhole && !looksLikeGdalPicture(file))) return nullptr;
  const GeoModule* module = geoModule();
  if (!module) return nullptr;
  GeoRasterInfo info;
  void* raster = module->openRaster(file.c_str(), tooLargeForWhole, &info);
  if (!raster) return nullptr;
  if (tooLargeForWhole || info.tileSet ||
      uint64_t(info.width) * uint64_t(info.height) * 4 > pictureWindowBudget()) {
    BitmapObject* tiled = newTiledBitmap(
        info.width, info.height, std::make_unique<GdalTileSource>(module, file, tooLargeForWhole, raster));
    if (tiled) tiled->source = pictureSourceOf(file);
    return tiled;
  }
  module->closeRaster(raster);
  Sink sink;
  GeoPictureSink callbacks = {&sink, Sink::begin, Sink::row};
  if (module->readPicture(file.c_str(), &callbacks)) return sink.bitmap;
  discardPicture(sink.bitmap);
  return nullptr;
}

bool pictureHoldsOnlyVectors(LPCWSTR path) {
  if (!path) return false;
  std::string file = utf16ToUtf8(path);
  // Only a regular file is read: opening a FIFO would wait for a writer.
  struct stat st;
  if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !looksLikeGdalPicture(file))
    return false;
  const GeoModule* module = geoModule();
  if (!module) return false;
  GeoRasterInfo info;
  void* raster = module->openRaster(file.c_str(), false, &info);
  if (raster) module->closeRaster(raster);
  return !raster && info.vectorOnly;
}

BOOL SHGetPictureGeoreference(LPCWSTR path, PICTUREGEOREFERENCE* out) {
  if (!path || !out) return FALSE;
  std::string file = utf16ToUtf8(path);
  if (file.empty()) return FALSE;
  if (startsLikeOwnFormat(file) && !hasGeoreferenceSibling(file)) return FALSE;
  const GeoModule* module = geoModule();
  return module ? readWith(module->readGeoreference, file, out) : FALSE;
}

BOOL SHReadOziCalibration(LPCWSTR path, PICTUREGEOREFERENCE* out) {
  if (!path || !out) return FALSE;
  std::string file = utf16ToUtf8(path);
  if (file.empty()) return FALSE;
  const GeoModule* module = geoModule();
  return module ? readWith(module->readOziCalibration, file, out) : FALSE;
}

void* SHOpenLonLatConversion(const char* crs) {
  if (!crs || !*crs) return nullptr;
  const GeoModule* module = geoModule();
  return module ? module->openConversion(crs) : nullptr;
}

BOOL SHConvertLonLat(void* conversion, BOOL toCrs, double* x, double* y) {
  // A conversion exists only once the module is loaded.
  return conversion && geoModule()->convert(conversion, toCrs != FALSE, x, y) ? TRUE : FALSE;
}

void SHCloseLonLatConversion(void* conversion) {
  if (conversion) geoModule()->closeConversion(conversion);
}

namespace {

bool validPosition(double lat, double lon) { return std::fabs(lat) <= 90.0 && std::isfinite(lon); }

}  // namespace

bool geodesicInverse(double lat1, double lon1, double lat2, double lon2, double* distance, double* azimuth1,
                     double* azimuth2) {
  if (!validPosition(lat1, lon1) || !validPosition(lat2, lon2)) return false;
  const GeoModule* module = geoModule();
  if (!module) return false;
  double s = 0, a1 = 0, a2 = 0;
  module->geodesicInverse(lat1, lon1, lat2, lon2, &s, &a1, &a2);
  if (!std::isfinite(s) || !std::isfinite(a1) || !std::isfinite(a2)) return false;
  if (distance) *distance = s;
  if (azimuth1) *azimuth1 = a1;
  if (azimuth2) *azimuth2 = a2;
  return true;
}

bool geodesicDirect(double lat1, double lon1, double azimuth1, double distance, double* lat2, double* lon2,
                    double* azimuth2) {
  if (!validPosition(lat1, lon1) || !std::isfinite(azimuth1) || !std::isfinite(distance)) return false;
  const GeoModule* module = geoModule();
  if (!module) return false;
  double la = 0, lo = 0, a2 = 0;
  module->geodesicDirect(lat1, lon1, azimuth1, distance, &la, &lo, &a2);
  if (!std::isfinite(la) || !std::isfinite(lo)) return false;
  if (lat2) *lat2 = la;
  if (lon2) *lon2 = lo;
  if (azimuth2) *azimuth2 = a2;
  return true;
}
