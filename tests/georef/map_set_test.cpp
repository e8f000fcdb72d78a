// Map sets: small sheets written in the set-up, in two coordinate systems,
// with collars of each kind; fixes against GDAL's transformer, the sheet
// shown at each pixel, and the refusals.
#include "map/map_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/map_commands.h"
#include "map/map_projection.h"
#include "map/panning.h"
#include "map/view.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"
#include "tests/georef/georef_files.h"
#include "tests/georef/map_loading.h"

namespace fs = std::filesystem;

namespace {

enum class Collar { none, noData, alpha, mask };

// A sheet whose pixels say which sheet they are (blue) and where in it they
// lie (red and green: column and row, modulo 256). Its collar, `collar`
// pixels wide on the side `collarSide` says (l, r or a for all four), is
// marked as the kind says.
struct Sheet {
  std::string name;
  int w, h;
  double gt[6];
  const char* srs;
  uint8_t tag;
  Collar collar = Collar::none;
  int collarWidth = 0;
  char collarSide = 'a';
};

bool inCollar(const Sheet& s, int x, int y) {
  const int c = s.collarWidth;
  switch (s.collarSide) {
    case 'l': return x < c;
    case 'r': return x >= s.w - c;
    default: return x < c || y < c || x >= s.w - c || y >= s.h - c;
  }
}

std::string writeSheet(const std::string& folder, const Sheet& s) {
  GDALAllRegister();
  fs::create_directories(folder);
  const std::string path = folder + "/" + s.name;
  const int bands = s.collar == Collar::alpha ? 4 : 3;
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", s.w, s.h, bands, GDT_Byte, nullptr);
  std::vector<uint8_t> row(size_t(s.w));
  for (int b = 1; b <= bands; ++b) {
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const bool collar = s.collar != Collar::none && inCollar(s, x, y);
        uint8_t v = b == 1 ? uint8_t(x) : b == 2 ? uint8_t(y) : b == 3 ? s.tag : uint8_t(collar ? 0 : 255);
        if (collar && s.collar == Collar::noData && b <= 3) v = 0;
        row[size_t(x)] = v;
      }
      EXPECT_EQ(
          GDALRasterIO(GDALGetRasterBand(mem, b), GF_Write, 0, y, s.w, 1, row.data(), s.w, 1, GDT_Byte, 0, 0),
          CE_None);
    }
    if (s.collar == Collar::noData && b <= 3) GDALSetRasterNoDataValue(GDALGetRasterBand(mem, b), 0);
  }
  if (bands == 4) GDALSetRasterColorInterpretation(GDALGetRasterBand(mem, 4), GCI_AlphaBand);
  if (s.collar == Collar::mask) {
    GDALCreateDatasetMaskBand(mem, GMF_PER_DATASET);
    GDALRasterBandH mask = GDALGetMaskBand(GDALGetRasterBand(mem, 1));
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) row[size_t(x)] = inCollar(s, x, y) ? 0 : 255;
      EXPECT_EQ(GDALRasterIO(mask, GF_Write, 0, y, s.w, 1, row.data(), s.w, 1, GDT_Byte, 0, 0), CE_None);
    }
  }
  GDALSetGeoTransform(mem, const_cast<double*>(s.gt));
  GDALSetProjection(mem, wktFor(s.srs).c_str());
  CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", "YES");
  GDALDatasetH out =
      GDALCreateCopy(GDALGetDriverByName("GTiff"), path.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
  EXPECT_TRUE(out) << path;
  if (out) GDALClose(out);
  GDALClose(mem);
  return path;
}

std::string setFolder(const std::string& name) {
  const std::string folder = georefScratch("set-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A UTM zone 31 N sheet over the quadrangle [lon0, lon1] x [lat0, lat1],
// north up, `pixel` metres a pixel, with a few pixels of room around it.
void utmOver(double lon0, double lon1, double lat0, double lat1, double pixel, Sheet& s) {
  double west = 1e300, east = -1e300, south = 1e300, north = -1e300;
  OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr), wgs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(utm, 32631);
  OSRImportFromEPSG(wgs, 4326);
  OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(utm, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(wgs, utm);
  for (int corner = 0; corner < 4; ++corner) {
    double x = corner & 1 ? lon1 : lon0, y = corner & 2 ? lat1 : lat0;
    OCTTransform(t, 1, &x, &y, nullptr);
    west = std::min(west, x), east = std::max(east, x), south = std::min(south, y),
    north = std::max(north, y);
  }
  OCTDestroyCoordinateTransformation(t);
  OSRDestroySpatialReference(utm);
  OSRDestroySpatialReference(wgs);
  // A collar around the quadrangle, as printed sheets have.
  west -= 4.6 * pixel, east += 4.6 * pixel, south -= 4.6 * pixel, north += 4.6 * pixel;
  s.srs = "EPSG:32631";
  s.w = int(std::ceil((east - west) / pixel));
  s.h = int(std::ceil((north - south) / pixel));
  const double gt[6] = {std::floor(west), pixel, 0, std::ceil(north), 0, -pixel};
  std::copy(gt, gt + 6, s.gt);
}

Sheet degreesSheet(const char* name, double lon0, double lat1, double degrees, int side, uint8_t tag) {
  Sheet s{name, side, side, {lon0, degrees / side, 0, lat1, 0, -degrees / side}, "EPSG:4326", tag};
  return s;
}

class MapSets : public MapLoadingTest {
 protected:
  bool loadSet(const std::string& anyFile) {
    backend->chooserAnswers = {utf8ToUtf16(anyFile)};
    return loadMapSet(window);
  }
  // The canvas pixels of the rectangle, read as the view reads them.
  std::vector<COLORREF> canvasArea(int x, int y, int w, int h) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP pixels = CreateBitmap(w, h, 1, 32, nullptr);
    SelectObject(dc, pixels);
    BitBlt(dc, 0, 0, w, h, mapCanvas.pictureDc, x, y, SRCCOPY);
    std::vector<COLORREF> out;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) out.push_back(GetPixel(dc, c, r));
    DeleteDC(dc);
    DeleteObject(pixels);
    return out;
  }
};

// The grid as a file GDAL can open, for its transformer.
std::string gridFile(const std::string& folder) {
  const std::string path = folder + "-grid.tif";
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 1, 1, 1, GDT_Byte, nullptr);
  GDALSetGeoTransform(ds, mapSet.grid.geoTransform);
  GDALSetProjection(ds, mapSet.grid.crs.c_str());
  GDALClose(ds);
  return path;
}

uint8_t tagOf(COLORREF c) { return GetBValue(c); }

// Two sheets side by side, the west one in degrees and the east one in UTM
// 31 N (its collar, outside the quadrangle, marked by an alpha band): fixes
// near and on the edge land where GDAL's transformer says, the canvas shows
// the pixel of the sheet GDAL finds there, and the screen around the edge
// shows both sheets with nothing between.
TEST_F(MapSets, FixesAcrossTwoSystemsLandWhereGdalSaysWithNoSeam) {
  const std::string folder = setFolder("two-systems");
  const Sheet west = degreesSheet("west.tif", 0.00, 0.01, 0.01, 200, 10);
  Sheet east{"east-utm.tif", 0, 0, {}, nullptr, 200, Collar::alpha};
  utmOver(0.01, 0.02, 0.0, 0.01, 20.0, east);
  writeSheet(folder, west);
  // The collar: every pixel of the UTM sheet not wholly east of the edge, or
  // outside the quadrangle.
  {
    const std::string path = writeSheet(folder, east);
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
    ASSERT_TRUE(ds);
    GdalReference toLonLat(path, true);
    std::vector<uint8_t> row(size_t(east.w));
    for (int y = 0; y < east.h; ++y) {
      for (int x = 0; x < east.w; ++x) {
        double lon, lat;
        // A pixel the edge crosses is collar: the edge lies inside it.
        const bool inside = toLonLat.toLonLat(x, y + 0.5, lon, lat) && lon >= 0.01 && lon <= 0.02 &&
                            lat >= 0.0 && lat <= 0.01;
        row[size_t(x)] = inside ? 255 : 0;
      }
      ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 4), GF_Write, 0, y, east.w, 1, row.data(), east.w, 1,
                             GDT_Byte, 0, 0),
                CE_None);
    }
    GDALClose(ds);
  }
  // The fix in hand chooses the grid: the west sheet's, in degrees.
  gpsFix.hasFix = 1;
  gpsFix.latitude = 0.005f;
  gpsFix.longitude = 0.005f;
  ASSERT_TRUE(loadSet(folder + "/west.tif"));
  EXPECT_TRUE(backend->boxes.empty());
  EXPECT_EQ(mapSet.sheets, 2);
  EXPECT_EQ(mapSet.grid.geoTransform[1], west.gt[1]);
  ASSERT_TRUE(tiledPixels(mapCanvas.pictureBitmap));
  const std::string grid = gridFile(folder);
  GdalReference gdalGrid(grid, true);
  GdalReference gdalWest(folder + "/west.tif", true), gdalEast(folder + "/east-utm.tif", true);
  ASSERT_TRUE(gdalGrid.ok() && gdalWest.ok() && gdalEast.ok());
  struct Fix {
    const char* where;
    float lon, lat;
  } fixes[] = {
      {"well inside the west sheet", 0.004f, 0.005f},
      {"near the edge, west", 0.00995f, 0.0031f},
      {"on the edge", 0.01f, 0.0052f},
      {"near the edge, east", 0.01004f, 0.0077f},
      {"well inside the east sheet", 0.016f, 0.002f},
  };
  for (const Fix& f : fixes) {
    SCOPED_TRACE(f.where);
    double column, row;
    ASSERT_TRUE(gdalGrid.toPixel(f.lon, f.lat, column, row));
    ASSERT_EQ(placeFix(f.lat, f.lon), 0);
    EXPECT_NEAR(viewState.centerX + 0.5, column, 0.5 + 1e-6);
    EXPECT_NEAR(viewState.centerY + 0.5, row, 0.5 + 1e-6);
    // The sheet shown there holds the pixel GDAL finds there, within one
    // pixel (the grid's pixel centre is up to half a pixel from the fix).
    const COLORREF shown = GetPixel(mapCanvas.pictureDc, viewState.centerX, viewState.centerY);
    ASSERT_TRUE(tagOf(shown) == west.tag || tagOf(shown) == east.tag) << std::hex << shown;
    const GdalReference& sheet = tagOf(shown) == west.tag ? gdalWest : gdalEast;
    double sc, sr;
    ASSERT_TRUE(sheet.toPixel(f.lon, f.lat, sc, sr));
    auto offBy = [](int shown, double at) {
      return std::abs(((shown - int(std::floor(at))) % 256 + 384) % 256 - 128);
    };
    EXPECT_LE(offBy(GetRValue(shown), sc), 1) << sc;
    EXPECT_LE(offBy(GetGValue(shown), sr), 1) << sr;
  }
  // Along the edge, a band 40 pixels wide: each pixel is one sheet's or the
  // other's, and both are there.
  ASSERT_EQ(placeFix(0.005f, 0.01f), 0);
  const int top = viewState.centerY - 60, left = viewState.centerX - 20;
  std::vector<COLORREF> band = canvasArea(left, top, 40, 120);
  int westPixels = 0, eastPixels = 0;
  for (size_t i = 0; i < band.size(); ++i) {
    const uint8_t tag = tagOf(band[i]);
    westPixels += tag == west.tag;
    eastPixels += tag == east.tag;
    ASSERT_TRUE(tag == west.tag || tag == east.tag)
        << "column " << left + int(i % 40) << " row " << top + int(i / 40) << ": " << std::hex << band[i];
  }
  EXPECT_GT(westPixels, 1000);
  EXPECT_GT(eastPixels, 1000);
}

// A finer sheet over a coarse overview, with a collar of each kind that
// reaches over its neighbour: the fine sheets show where their data is, the
// neighbour shows under the collar, the overview shows where no fine sheet
// covers, and paper beyond the set.
TEST_F(MapSets, TheFinestSheetShowsWhereItCoversAndACollarHidesNothing) {
  const struct {
    const char* name;
    Collar collar;
  } cases[] = {{"no-data", Collar::noData}, {"alpha", Collar::alpha}, {"mask", Collar::mask}};
  // The grid on the fine sheet reads it pixel for pixel; on the neighbour,
  // the fine sheet comes through the warper.
  const struct {
    const char* name;
    float lon;
  } grids[] = {{"grid of the fine sheet", 0.015f}, {"grid of the neighbour", 0.025f}};
  for (const auto& c : cases)
    for (const auto& g : grids) {
      SCOPED_TRACE(std::string(c.name) + ", " + g.name);
      const std::string folder = setFolder(std::string("collar-") + c.name);
      gpsFix.hasFix = 1;
      gpsFix.latitude = 0.025f;
      gpsFix.longitude = g.lon;
      // The overview: 0 to 0.04 degrees, 40 m a pixel or so.
      writeSheet(folder, degreesSheet("overview.tif", 0.0, 0.04, 0.04, 100, 30));
      // The finest sheet, 0.01 to 0.02 east, with a collar of 20 pixels on
      // its east side over its neighbour's west part.
      Sheet fine = degreesSheet("fine.tif", 0.01, 0.03, 0.012, 240, 60);
      fine.collar = c.collar;
      fine.collarWidth = 40;
      fine.collarSide = 'r';
      writeSheet(folder, fine);
      // The neighbour, a little coarser, from 0.02 east.
      writeSheet(folder, degreesSheet("neighbour.tif", 0.02, 0.03, 0.01, 180, 90));
      ASSERT_TRUE(loadSet(folder + "/overview.tif"));
      EXPECT_TRUE(backend->boxes.empty());
      EXPECT_EQ(mapSet.sheets, 3);
      GdalReference gdalGrid(gridFile(folder), true);
      auto shownAt = [&](double lon, double lat) {
        double column = -1, row = -1;
        EXPECT_TRUE(gdalGrid.toPixel(lon, lat, column, row));
        return tagOf(GetPixel(mapCanvas.pictureDc, int(column), int(row)));
      };
      EXPECT_EQ(shownAt(0.015, 0.025), 60) << "the fine sheet over the overview";
      EXPECT_EQ(shownAt(0.0205, 0.025), 90) << "the neighbour under the fine sheet's collar";
      EXPECT_EQ(shownAt(0.025, 0.025), 90) << "the neighbour";
      EXPECT_EQ(shownAt(0.005, 0.025), 30) << "the overview where no finer sheet is";
      EXPECT_EQ(shownAt(0.015, 0.01), 30) << "the overview below the fine sheets";
    }
}

// A damaged sheet among good ones is named in one message and the rest
// show; a folder with no georeferenced sheet is refused and the map kept.
TEST_F(MapSets, ADamagedSheetIsNamedOnceAndAnEmptyFolderIsRefused) {
  const std::string folder = setFolder("damaged");
  for (int i = 0; i < 3; ++i)
    writeSheet(folder, degreesSheet(("sheet-" + std::to_string(i) + ".tif").c_str(), 0.01 * i, 0.01, 0.01, 50,
                                    uint8_t(40 + i)));
  writeFile(folder + "/broken.tif", std::string("II*\0") + std::string(200, '\x7f'));
  fs::create_directories(folder + "/more");
  writeFile(folder + "/more/cut.tif", readAll(folder + "/sheet-0.tif").substr(0, 16));
  writeFile(folder + "/notes.txt", "not a map");
  ASSERT_TRUE(loadSet(folder + "/notes.txt"));
  EXPECT_EQ(backend->boxes, std::vector<std::u16string>{
                                u"Map set: can't read 2 sheets of the map set: broken.tif, more/cut.tif"});
  EXPECT_EQ(mapSet.sheets, 3);
  const HBITMAP shown = mapCanvas.pictureBitmap;

  const std::string empty = setFolder("no-sheets");
  writeFile(empty + "/notes.txt", "not a map");
  // A picture with nothing that places it is no sheet.
  writeFile(empty + "/scan.bmp", readAll(writePatternBmp(8, 8)));
  backend->boxes.clear();
  EXPECT_FALSE(loadSet(empty + "/notes.txt"));
  EXPECT_EQ(backend->boxes, std::vector<std::u16string>{
                                u"Error: no georeferenced map in this folder: the map set is not loaded"});
  EXPECT_EQ(mapCanvas.pictureBitmap, shown);
  EXPECT_EQ(mapSet.sheets, 3);

  backend->boxes.clear();
  backend->chooserAnswers = {u""};
  EXPECT_FALSE(loadMapSet(window));
  EXPECT_EQ(backend->boxes, std::vector<std::u16string>{u"Error: can't open file"});
  EXPECT_EQ(mapCanvas.pictureBitmap, shown);
}

// Pictures placed by a .ndx or a world file beside them are sheets too.
TEST_F(MapSets, PicturesWithACalibrationOrAWorldFileAreSheets) {
  const std::string folder = setFolder("pictures");
  writeFile(folder + "/calibrated.bmp", readAll(writePatternBmp(100, 100)));
  writeFile(folder + "/calibrated.ndx", "0,100,0.000000,0.000000,100,0,0.010000,0.010000\n");
  writeGdalPicture(folder + "/world.png", "PNG", 100, 100, 3, nullptr, "");
  writeFile(folder + "/world.pgw", "0.0001\n0\n0\n-0.0001\n0.01005\n0.00995\n");
  ASSERT_TRUE(loadSet(folder + "/world.png"));
  EXPECT_TRUE(backend->boxes.empty());
  EXPECT_EQ(mapSet.sheets, 2);
  EXPECT_EQ(mapCanvas.pictureWidth, 200);
  EXPECT_EQ(mapCanvas.pictureHeight, 100);
  // Each shows where it lies: the BMP's pattern west, the PNG's east.
  HDC reference = CreateCompatibleDC(nullptr);
  HBITMAP bmp = SHLoadDIBitmap(utf8ToUtf16(folder + "/calibrated.bmp").c_str());
  SelectObject(reference, bmp);
  ASSERT_EQ(placeFix(0.0042f, 0.0031f), 0);
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, viewState.centerX, viewState.centerY),
            GetPixel(reference, viewState.centerX, viewState.centerY));
  ASSERT_EQ(placeFix(0.005f, 0.0151f), 0);
  const COLORREF east = GetPixel(mapCanvas.pictureDc, viewState.centerX, viewState.centerY);
  EXPECT_EQ(GetRValue(east), uint8_t(viewState.centerX - 100));
  EXPECT_EQ(GetGValue(east), uint8_t(viewState.centerY));
  DeleteDC(reference);
  DeleteObject(bmp);
}

// What works on one map works on a set: on the demo's set, where its four
// sheets meet, the track burns into the set and "Clr" takes it away again,
// logged points are drawn, zoom shrinks through its levels, and the keys pan.
TEST_F(MapSets, TrackLogsClearZoomAndPanningWorkOnTheDemoSet) {
  setTiledPaintsWait(true);
  ASSERT_TRUE(loadSet(std::string(KESTRA_SOURCE_DIR) + "/demo/sheets/overview.tif"));
  EXPECT_TRUE(backend->boxes.empty());
  EXPECT_EQ(mapSet.sheets, 5);
  gpsFix.hasFix = 1;
  // Either side of each edge: 0.3 degrees east (UTM to degrees) and 0.45
  // north (UTM to UTM).
  const std::pair<float, float> fixes[] = {{0.44f, 0.299f}, {0.44f, 0.301f}, {0.449f, 0.2f}, {0.451f, 0.2f}};
  std::vector<std::pair<MapPoint, COLORREF>> clean;
  viewState.trackOn = 1;
  for (auto [lat, lon] : fixes) {
    ASSERT_EQ(placeFix(lat, lon), 0);
    const MapPoint at{viewState.centerX, viewState.centerY};
    clean.push_back({at, GetPixel(mapCanvas.pictureDc, at.x, at.y)});
    EXPECT_NE(clean.back().second, RGB(0, 255, 0));
    paintView(window);
    EXPECT_EQ(GetPixel(mapCanvas.pictureDc, at.x, at.y), RGB(0, 255, 0)) << lat << " " << lon;
  }
  viewState.trackOn = 0;
  autologBuffer.latitudes[0] = 0.42f;
  autologBuffer.longitudes[0] = 0.32f;
  autologBuffer.count = 1;
  const MapPoint logged = projectToMap(0.42f, 0.32f);
  const COLORREF unlogged = GetPixel(mapCanvas.pictureDc, logged.x, logged.y);
  viewAutologDisplay();
  paintView(window);
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, logged.x, logged.y), RGB(0, 255, 0));

  viewClear(window);
  for (auto [at, colour] : clean) EXPECT_EQ(GetPixel(mapCanvas.pictureDc, at.x, at.y), colour);
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, logged.x, logged.y), unlogged);

  // Shrunk by 2 and 4 the screen shows the set, not the background of tiles
  // not yet read.
  for (float zoom : {2.0f, 4.0f}) {
    viewZoom(window, zoom);
    paintView(window);
    HDC screen = GetDC(window);
    int background = 0;
    for (int y = 10; y < viewState.screenHeight; y += 20)
      for (int x = 10; x < viewState.screenWidth; x += 20)
        background += GetPixel(screen, x, y) == kTileBackground;
    ReleaseDC(window, screen);
    EXPECT_EQ(background, 0) << zoom;
  }
  const int32_t x = viewState.centerX;
  onKeyDown(window, VK_RIGHT);
  EXPECT_EQ(viewState.centerX, x + 30);
  setTiledPaintsWait(false);
}

}  // namespace
