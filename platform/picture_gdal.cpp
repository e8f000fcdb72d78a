// Pictures, georeferencing, coordinate systems and geodesics through the GDAL and PROJ
// module, loaded on the first call that needs it.
#include "platform/picture_gdal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string folded(std::string text) {
  for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

// What lies beside a picture in its folder: the names GDAL may open (regular
// files; the georeferencing files among them of sensible size), whether one
// of those holds georeferencing, and the first georeferencing file that
// cannot be read (a FIFO, a folder, a device, or one far too large).
struct Sidecars {
  std::vector<std::string> names;
  bool georeferenced = false;
  std::string unreadable;
  // The list GDAL takes: null-terminated pointers into `names`.
  std::vector<const char*> list() const {
    std::vector<const char*> out;
    for (const std::string& name : names) out.push_back(name.c_str());
    out.push_back(nullptr);
    return out;
  }
};

// A world file is six numbers and a .prj a few KB; an .aux.xml with its
// statistics stays well under this.
constexpr off_t georeferenceFileLimit = 4 * 1024 * 1024;

Sidecars sidecarsOf(const std::string& file) {
  Sidecars out;
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = leaf.find_last_of('.');
  const std::string stem = folded(dot == std::string::npos ? leaf : leaf.substr(0, dot));
  const std::string ext = folded(dot == std::string::npos ? "" : leaf.substr(dot + 1));
  // The world file, MapInfo table, .aux.xml and .prj GDAL (or we) would read
  // the georeferencing from, in any letter case.
  std::vector<std::string> georeferencing = {folded(leaf) + ".aux.xml", stem + ".aux.xml", stem + ".wld",
                                             stem + ".tab"};
  if (!ext.empty()) {
    georeferencing.push_back(stem + "." + ext + "w");
    georeferencing.push_back(stem + "." + ext.substr(0, 1) + ext.substr(ext.size() - 1) + "w");
  }
  const std::string prj = stem + ".prj";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string key = folded(name);
    const bool georeferenceFile =
        key == prj || std::find(georeferencing.begin(), georeferencing.end(), key) != georeferencing.end();
    struct stat st;
    const bool regular = fstatat(dirfd(dir), name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
    if (regular && (!georeferenceFile || st.st_size <= georeferenceFileLimit)) {
      out.names.push_back(name);
      if (georeferenceFile && key != prj) out.georeferenced = true;
    } else if (georeferenceFile && out.unreadable.empty()) {
      out.unreadable = name;
    }
  }
  closedir(dir);
  return out;
}

bool startsLikeOwnFormat(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  uint8_t m[8] = {};
  const size_t n = std::fread(m, 1, sizeof m, f);
  std::fclose(f);
  return pictureFormatOf(m, n) != PictureFormat::Unknown;
}

// A regular file of sensible size that starts as OziExplorer writes its
// calibrations: anything else is refused without starting GDAL.
bool looksLikeOziCalibration(const std::string& file) {
  // A calibration of thirty points is a few KB.
  constexpr off_t oziLimit = 1024 * 1024;
  const char head[] = "OziExplorer Map Data File";
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  char start[sizeof head - 1] = {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= oziLimit &&
                  read(fd, start, sizeof start) == ssize_t(sizeof start) &&
                  std::memcmp(start, head, sizeof start) == 0;
  close(fd);
  return ok;
}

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
  GdalTileSource(const GeoModule* m, std::string f, bool own, void* first, Sidecars siblings)
      : module(m), file(std::move(f)), ownFormat(own), opened(first), beside(std::move(siblings)) {}
  ~GdalTileSource() override {
    if (opened) module->closeRaster(opened);
  }
  std::unique_ptr<TileReader> newReader() override {
    GeoRasterInfo info;
    void* raster = std::exchange(opened, nullptr);
    if (!raster) raster = module->openRaster(file.c_str(), ownFormat, beside.list().data(), &info);
    if (!raster) return nullptr;
    return std::make_unique<GdalTileReader>(module, raster);
  }

 private:
  const GeoModule* module;
  std::string file;
  bool ownFormat;
  void* opened;
  Sidecars beside;
};

bool takeGeoreference(bool read, double gt[6], char* wkt, PictureGeoreference* out) {
  if (read) {
    std::memcpy(out->geoTransform, gt, 6 * sizeof(double));
    out->crs = wkt ? wkt : "";
  }
  geoModule()->freeText(wkt);
  return read;
}

}  // namespace

const GeoModule* geoModule() {
  static const GeoModule* const module = loadGeoModule();
  return module;
}

BitmapObject* decodePictureWithGdal(LPCWSTR path, bool tooLargeForWhole) {
  if (!path) return nullptr;
  std::string file = utf16ToUtf8(path);
  if (file.empty() || (!tooLargeForWhole && !looksLikeGdalPicture(file))) return nullptr;
  const GeoModule* module = geoModule();
  if (!module) return nullptr;
  GeoRasterInfo info;
  Sidecars beside = sidecarsOf(file);
  void* raster = module->openRaster(file.c_str(), tooLargeForWhole, beside.list().data(), &info);
  if (!raster) return nullptr;
  if (tooLargeForWhole || info.tileSet ||
      uint64_t(info.width) * uint64_t(info.height) * 4 > pictureWindowBudget()) {
    BitmapObject* tiled = newTiledBitmap(
        info.width, info.height,
        std::make_unique<GdalTileSource>(module, file, tooLargeForWhole, raster, std::move(beside)));
    if (tiled) tiled->source = pictureSourceOf(file);
    return tiled;
  }
  // Held whole: read through the handle the load opened, a band of rows at a time.
  BitmapObject* bitmap = pictureFitsMemory(uint64_t(info.width), uint64_t(info.height))
                             ? newBitmap(info.width, info.height, 32)
                             : nullptr;
  constexpr int rowsAtATime = 256;
  bool read = bitmap != nullptr;
  for (int y = 0; read && y < info.height; y += rowsAtATime) {
    const int n = std::min(rowsAtATime, info.height - y);
    read = module->readRaster(raster, 0, y, info.width, n, info.width, n, bitmap->row(y), size_t(info.width));
  }
  module->closeRaster(raster);
  if (read) return bitmap;
  discardPicture(bitmap);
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
  void* raster = module->openRaster(file.c_str(), false, sidecarsOf(file).list().data(), &info);
  if (raster) module->closeRaster(raster);
  return !raster && info.vectorOnly;
}

bool getPictureGeoreference(LPCWSTR path, PictureGeoreference* out) {
  if (!path || !out) return false;
  out->unreadableFile.clear();
  std::string file = utf16ToUtf8(path);
  if (file.empty()) return false;
  Sidecars beside = sidecarsOf(file);
  if (!beside.unreadable.empty()) {
    out->unreadableFile = beside.unreadable;
    return false;
  }
  if (startsLikeOwnFormat(file) && !beside.georeferenced) return false;
  const GeoModule* module = geoModule();
  if (!module) return false;
  double gt[6];
  char* wkt = nullptr;
  const bool read = module->readGeoreference(file.c_str(), beside.list().data(), gt, &wkt);
  return takeGeoreference(read, gt, wkt, out);
}

bool readOziCalibration(LPCWSTR path, PictureGeoreference* out) {
  if (!path || !out) return false;
  out->unreadableFile.clear();
  std::string file = utf16ToUtf8(path);
  if (file.empty() || !looksLikeOziCalibration(file)) return false;
  const GeoModule* module = geoModule();
  if (!module) return false;
  double gt[6];
  char* wkt = nullptr;
  const bool read = module->readOziCalibration(file.c_str(), gt, &wkt);
  return takeGeoreference(read, gt, wkt, out);
}

void* openLonLatConversion(const char* crs) {
  if (!crs || !*crs) return nullptr;
  const GeoModule* module = geoModule();
  return module ? module->openConversion(crs) : nullptr;
}

bool convertLonLat(void* conversion, bool toCrs, double* x, double* y) {
  // A conversion exists only once the module is loaded.
  return conversion && geoModule()->convert(conversion, toCrs, x, y);
}

void closeLonLatConversion(void* conversion) {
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
