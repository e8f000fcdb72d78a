// The GDAL and PROJ module: pixels of GeoTIFF, BSB/KAP, JPEG 2000 and the
// like go straight into the caller's rows, georeferencing is read in the
// picture's own coordinate system, and positions convert between WGS 84 and
// that system.
#include "platform/geo_module.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal.h>
#include <geodesic.h>
#include <ogr_srs_api.h>
#include <proj.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/geo/band_rows.h"
#include "platform/geo/geo_internal.h"

void startGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    // A VRT mosaic is a map file like any other: code inside one never runs.
    CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
    // Blocks pass through GDAL's cache on their way into the bitmap: a small
    // cache keeps a large sheet from being held twice.
    GDALSetCacheMax64(int64_t(32) << 20);
  });
}

namespace {

// Short lists keep GDAL's wider reach (virtual files, network, databases)
// out of the picture load. Where georeferencing may come from: the raster
// formats, tile sets and mosaics, and our own formats, whose world files and
// .aux.xml GDAL finds.
const char* const georeferenceDrivers[] = {"GTiff", "COG", "BSB",  "JP2OpenJPEG", "GIF",  "HFA", "NITF",
                                           "PNG",   "BMP", "JPEG", "MBTiles",     "GPKG", "VRT", nullptr};

// Maps read for their pixels, whole or by windows; with `ownFormats`, also
// BMP, PNG and JPEG too large to hold whole.
const char* const windowDrivers[] = {"GTiff", "COG",     "BSB",  "JP2OpenJPEG", "GIF",  "HFA",
                                     "NITF",  "MBTiles", "GPKG", "VRT",         nullptr};
const char* const windowOwnDrivers[] = {"GTiff",   "COG",  "BSB", "JP2OpenJPEG", "GIF",  "HFA", "NITF",
                                        "MBTiles", "GPKG", "VRT", "PNG",         "JPEG", "BMP", nullptr};
// Files that may hold vector tiles or features and no raster.
const char* const vectorDrivers[] = {"MBTiles", "GPKG", "MVT", nullptr};

struct Dataset {
  GDALDatasetH handle;
  Dataset(const std::string& path, const char* const* drivers, const char* const* siblings)
      : handle(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, siblings)) {}
  ~Dataset() {
    if (handle) GDALClose(handle);
  }
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;
};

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
// which GDAL's PNG, JPEG and BMP readers leave unread. Its name may be in any
// letter case, as the world file's.
std::string siblingPrj(const std::string& picture, const char* const* siblings) {
  const size_t slash = picture.find_last_of('/');
  const size_t dot = picture.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || !siblings) return {};
  const std::string folder = slash == std::string::npos ? "" : picture.substr(0, slash + 1);
  const std::string wanted = picture.substr(folder.size(), dot - folder.size()) + ".prj";
  const char* found = nullptr;
  for (const char* const* name = siblings; *name && !found; ++name)
    if (EQUAL(*name, wanted.c_str())) found = *name;
  if (!found) return {};
  // A coordinate system's text is a few KB; the caller checked that the file
  // is a regular one of sensible size, and it is opened without waiting in
  // case it was swapped since.
  const int fd = open((folder + found).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(64 * 1024);
    const ssize_t n = read(fd, text.data(), text.size());
    text.resize(n > 0 ? size_t(n) : 0);
  }
  close(fd);
  if (text.empty()) return {};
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

char* copyText(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

bool readGeoreference(const char* path, const char* const* siblings, double geoTransform[6], char** wkt) {
  if (!path || !*path || !geoTransform || !wkt) return false;
  startGdal();
  QuietGdal quiet;
  Dataset ds(path, georeferenceDrivers, siblings);
  if (!ds.handle) return false;
  double gt[6];
  std::string crs;
  if (GDALGetGeoTransform(ds.handle, gt) == CE_None) {
    crs = wktOf(GDALGetSpatialRef(ds.handle));
    if (crs.empty()) crs = siblingPrj(path, siblings);
  } else if (fitGcps(GDALGetGCPCount(ds.handle), GDALGetGCPs(ds.handle), gt)) {
    crs = wktOf(GDALGetGCPSpatialRef(ds.handle));
  } else {
    return false;
  }
  *wkt = copyText(crs);
  if (!*wkt) return false;
  std::memcpy(geoTransform, gt, sizeof gt);
  return true;
}

bool readOziCalibration(const char* path, double geoTransform[6], char** wktOut) {
  if (!path || !*path || !geoTransform || !wktOut) return false;
  startGdal();
  QuietGdal quiet;
  double gt[6];
  for (double& v : gt) v = NAN;
  char* wkt = nullptr;
  int count = 0;
  GDAL_GCP* gcps = nullptr;
  bool found = false;
  if (GDALLoadOziMapFile(path, gt, &wkt, &count, &gcps)) {
    bool fitted = count > 0 ? fitGcps(count, gcps, gt) : std::isfinite(gt[1]);
    if (fitted && wkt && *wkt) {
      OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt);
      *wktOut = copyText(srs ? wktOf(srs) : std::string(wkt));
      if (srs) OSRDestroySpatialReference(srs);
      found = *wktOut != nullptr;
      if (found) std::memcpy(geoTransform, gt, sizeof gt);
    }
  }
  if (gcps) {
    GDALDeinitGCPs(count, gcps);
    CPLFree(gcps);
  }
  CPLFree(wkt);
  return found;
}

void freeText(char* text) { std::free(text); }

void* openConversion(const char* crs) {
  if (!crs || !*crs) return nullptr;
  PJ_CONTEXT* context = PJ_DEFAULT_CTX;
  // The caller reports a refusal in its own words; PROJ would also print it.
  proj_log_level(context, PJ_LOG_NONE);
  // Only coordinate systems: a bare operation or a PROJ string without a
  // datum would convert nothing meaningful.
  PJ* target = proj_create(context, crs);
  if (!target) return nullptr;
  PJ_TYPE type = proj_get_type(target);
  bool isCrs = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS ||
               type == PJ_TYPE_PROJECTED_CRS || type == PJ_TYPE_COMPOUND_CRS || type == PJ_TYPE_BOUND_CRS ||
               type == PJ_TYPE_OTHER_CRS;
  PJ* source = isCrs ? proj_create(context, "EPSG:4326") : nullptr;
  PJ* operation =
      source ? proj_create_crs_to_crs_from_pj(context, source, target, nullptr, nullptr) : nullptr;
  PJ* normalised = operation ? proj_normalize_for_visualization(context, operation) : nullptr;
  if (operation) proj_destroy(operation);
  if (source) proj_destroy(source);
  proj_destroy(target);
  if (!normalised) proj_errno_reset(nullptr);
  return normalised;
}

void closeConversion(void* conversion) {
  if (conversion) proj_destroy(static_cast<PJ*>(conversion));
}

bool convert(void* conversion, bool toCrs, double* x, double* y) {
  if (!conversion || !x || !y) return false;
  PJ_COORD c = proj_coord(*x, *y, 0, 0);
  c = proj_trans(static_cast<PJ*>(conversion), toCrs ? PJ_FWD : PJ_INV, c);
  if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) return false;
  *x = c.xy.x;
  *y = c.xy.y;
  return true;
}

const geod_geodesic& wgs84() {
  static const geod_geodesic geodesic = [] {
    geod_geodesic g;
    geod_init(&g, 6378137.0, 1 / 298.257223563);
    return g;
  }();
  return geodesic;
}

void geodesicInverse(double lat1, double lon1, double lat2, double lon2, double* s12, double* azi1,
                     double* azi2) {
  geod_inverse(&wgs84(), lat1, lon1, lat2, lon2, s12, azi1, azi2);
}

void geodesicDirect(double lat1, double lon1, double azi1, double s12, double* lat2, double* lon2,
                    double* azi2) {
  geod_direct(&wgs84(), lat1, lon1, azi1, s12, lat2, lon2, azi2);
}

// A raster read by windows, by one thread, its bands made colours as a
// picture read whole makes them.
struct Raster {
  GDALDatasetH ds = nullptr;
  BandScaling scaling;
};

void* openRaster(const char* path, bool ownFormats, const char* const* siblings, GeoRasterInfo* info) {
  if (!path || !*path || !info) return nullptr;
  *info = GeoRasterInfo{0, 0, false, false};
  startGdal();
  QuietGdal quiet;
  GDALDatasetH ds = GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY,
                               ownFormats ? windowOwnDrivers : windowDrivers, nullptr, siblings);
  if (!ds) {
    GDALDatasetH vectors =
        GDALOpenEx(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, vectorDrivers, nullptr, siblings);
    if (vectors) {
      info->vectorOnly = GDALDatasetGetLayerCount(vectors) > 0;
      GDALClose(vectors);
    }
    return nullptr;
  }
  BandScaling scaling;
  if (GDALGetRasterXSize(ds) <= 0 || GDALGetRasterYSize(ds) <= 0 || !decideBandScaling(ds, scaling)) {
    GDALClose(ds);
    return nullptr;
  }
  auto raster = new Raster{ds, std::move(scaling)};
  const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
  info->width = GDALGetRasterXSize(ds);
  info->height = GDALGetRasterYSize(ds);
  info->tileSet = driver && (std::strcmp(driver, "MBTiles") == 0 || std::strcmp(driver, "GPKG") == 0 ||
                             std::strcmp(driver, "VRT") == 0);
  return raster;
}

bool readRaster(void* handle, int x, int y, int w, int h, int outW, int outH, uint32_t* out, size_t stride) {
  auto* r = static_cast<Raster*>(handle);
  if (!r || w <= 0 || h <= 0 || outW <= 0 || outH <= 0) return false;
  QuietGdal quiet;
  return readBandWindow(r->ds, r->scaling, x, y, w, h, out, stride, outW, outH);
}

void closeRaster(void* handle) {
  auto* r = static_cast<Raster*>(handle);
  if (!r) return;
  GDALClose(r->ds);
  delete r;
}

bool readSheetHeader(const char* path, const char* const* siblings, GeoSheetHeader* out) {
  if (!path || !*path || !out) return false;
  *out = GeoSheetHeader{0, 0, false, {0, 0, 0, 0, 0, 0}, nullptr, false};
  startGdal();
  QuietGdal quiet;
  GDALDatasetH ds = GDALOpenEx(path, GDAL_OF_RASTER | GDAL_OF_READONLY, sheetDrivers, nullptr,
                               const_cast<char**>(siblings));
  if (!ds) {
    GDALDatasetH vectors = GDALOpenEx(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, vectorDrivers, nullptr,
                                      const_cast<char**>(siblings));
    if (vectors) {
      out->vectorOnly = GDALDatasetGetLayerCount(vectors) > 0;
      GDALClose(vectors);
    }
    return false;
  }
  out->width = GDALGetRasterXSize(ds);
  out->height = GDALGetRasterYSize(ds);
  const bool hasBands = GDALGetRasterCount(ds) > 0 && out->width > 0 && out->height > 0;
  double gt[6];
  std::string crs;
  if (GDALGetGeoTransform(ds, gt) == CE_None) {
    out->georeferenced = true;
    crs = wktOf(GDALGetSpatialRef(ds));
    if (crs.empty()) crs = siblingPrj(path, siblings);
  } else if (fitGcps(GDALGetGCPCount(ds), GDALGetGCPs(ds), gt)) {
    out->georeferenced = true;
    crs = wktOf(GDALGetGCPSpatialRef(ds));
  }
  GDALClose(ds);
  if (!hasBands) return false;
  if (out->georeferenced) {
    std::memcpy(out->geoTransform, gt, sizeof gt);
    out->wkt = copyText(crs);
    if (!out->wkt) return false;
  }
  return true;
}

const GeoModule module = {
    kGeoModuleVersion, readGeoreference, readOziCalibration, freeText,   openConversion, closeConversion,
    convert,           geodesicInverse,  geodesicDirect,     openRaster, readRaster,     closeRaster,
    readSheetHeader,   openMosaic,       readMosaic,         closeMosaic};

}  // namespace

extern "C" __attribute__((visibility("default"))) const GeoModule* kestraGeoModule() { return &module; }
