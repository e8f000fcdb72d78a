/*
 * Checks that maps carrying their own georeferencing (GeoTIFF, world files with or without a .prj,
 * OziExplorer .map, BSB/KAP) load, place positions and show pixels the way GDAL reads them, and
 * that refused loads leave the previous map untouched. Helpers write scratch pictures through
 * GDAL. Each test drives load() with a queue of chooser answers, then compares the shared map
 * state (mapProjection, mapCanvas, viewState) against GDAL, a PROJ-based conversion and geodesics
 * on the WGS 84 ellipsoid. Each load replaces that shared state, so every check reads whatever map
 * was loaded last.
 */
#include <gdal_utils.h>
#include <geodesic.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/map_commands.h"
#include "map/map_projection.h"
#include "map/view_status.h"
#include "platform/georeference.h"
#include "platform/host.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"
#include "shapes/shape_render.h"
#include "tests/georef/georef_files.h"
#include "tests/georef/map_loading.h"
#include "tests/support/test_backend.h"

namespace {

// GDAL geotransform order: origin easting, pixel width, row rotation, origin northing, column
// rotation, pixel height. Pixel corner (c, r) lies at easting 600000 + 10c and northing 5820000 -
// 10r, so this sheet is north up with 10 m pixels.
const double utmNorthUp[6] = {600000, 10, 0, 5820000, 0, -10};
// Turned about 30 degrees, with a little shear.
const double utmRotated[6] = {600000, 8.66, 5.0, 5820000, 4.5, -9.1};
// Pixels of 0.001 degree, with the top left corner at 4.0 E, 52.5 N. Row height is negative, so
// rows run south.
const double degrees[6] = {4.0, 0.001, 0, 52.5, 0, -0.001};
// A .prj as ESRI software writes it beside world files and shapefiles.
const char* const utm31Esri =
    R"(PROJCS["WGS_1984_UTM_Zone_31N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",3.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])";

// Converts the UTF-8 paths that the helpers build into the UTF-16 strings the chooser answers are
// made of.
std::u16string u16(const std::string& s) { return utf8ToUtf16(s); }

// Takes load(), backend, window and the shared map state from MapLoadingTest.
class Georeferenced : public MapLoadingTest {};

// Writes a three-band GeoTIFF of w by h pixels into the scratch folder and returns its path. A
// null srs writes an empty WKT, which gives the file no coordinate system; a null gt is passed on
// unchanged.
std::string geoTiff(const std::string& name, const double* gt, const char* srs, int w = 200, int h = 150) {
  std::string path = georefScratch(name);
  EXPECT_TRUE(writeGdalPicture(path, "GTiff", w, h, 3, gt, srs ? wktFor(srs) : std::string()));
  return path;
}

// Four corners of a north-up UTM sheet, as a calibration program would list them.
std::vector<ControlPoint> utmCorners(int w, int h) {
  // Corner (0, 0) goes first, then the corners clockwise. They are pixel edges, not pixel centres,
  // so (w, h) lies one pixel past the last sample.
  std::vector<ControlPoint> points;
  for (auto [c, r] : {std::pair{0, 0}, {w, 0}, {w, h}, {0, h}}) {
    ControlPoint p{double(c), double(r), 0, 0};
    // Goes through the UTM geotransform to easting and northing, then to longitude and latitude.
    // The points therefore describe the same sheet as utmNorthUp.
    utm31ToLonLat(utmNorthUp[0] + c * utmNorthUp[1], utmNorthUp[3] + r * utmNorthUp[5], p.lon, p.lat);
    points.push_back(p);
  }
  return points;
}

// One georeferenced map, written when its answers are asked for, with the GDAL view of that same
// file to compare against.
struct MapCase {
  const char* name;
  std::function<std::deque<std::u16string>()> write;  // chooser answers
  std::string reference;                              // what GDAL opens
  // Passed to GdalReference so that its positions come out in WGS 84 longitude and latitude rather
  // than in the map's own units.
  bool toWgs84;
  const char* sourceSystem = nullptr;  // for GDAL, when its reader finds none
};

// Each case loads a map, then takes four fractional spots on the picture. It checks that a GPS fix
// at GDAL's position for each spot lands on the pixel GDAL names, and that the pixel's centre
// converts back to where GDAL puts it.
TEST_F(Georeferenced, FixesLandWhereGdalSays) {
  const std::string png = georefScratch("sheet.png");
  const std::string kap = georefScratch("chart.kap");
  const std::string ozi = georefScratch("sheet.map");
  const std::string oziPicture = georefScratch("scan.png");
  // The write functions run only inside the loop, so each case writes its files just before it is
  // loaded.
  MapCase cases[] = {
      {"GeoTIFF in WGS 84 degrees",
       [] { return std::deque{u16(geoTiff("wgs84.tif", degrees, "EPSG:4326"))}; }, georefScratch("wgs84.tif"),
       true},
      {"GeoTIFF in UTM 31 N", [] { return std::deque{u16(geoTiff("utm.tif", utmNorthUp, "EPSG:32631"))}; },
       georefScratch("utm.tif"), true},
      {"GeoTIFF in UTM 31 N, rotated and sheared",
       [] { return std::deque{u16(geoTiff("rotated.tif", utmRotated, "EPSG:32631"))}; },
       georefScratch("rotated.tif"), true},
      {"PNG with a world file in degrees, no .prj",
       [&] {
         // A PNG with no geotransform; its placing comes only from the world file written next.
         writeGdalPicture(png, "PNG", 120, 90, 3, nullptr, "");
         // Centre of the top left pixel, as world files give it.
         writeFile(georefScratch("sheet.pgw"), "0.002\n0\n0\n-0.0015\n4.001\n52.49925\n");
         return std::deque{u16(png)};
       },
       png, false},
      {"PNG with a world file and an ESRI .prj in UTM 31 N",
       [&] {
         std::string path = georefScratch("utmsheet.png");
         writeGdalPicture(path, "PNG", 120, 90, 3, nullptr, "");
         // The top left pixel centre is 600005, 5819995, so the corner is 600000, 5820000: the
         // same sheet as utmNorthUp.
         writeFile(georefScratch("utmsheet.pgw"), "10\n0\n0\n-10\n600005\n5819995\n");
         writeFile(georefScratch("utmsheet.prj"), utm31Esri);
         return std::deque{u16(path)};
       },
       georefScratch("utmsheet.png"), true, "SRC_SRS=EPSG:32631"},
      {"PNG with its world file and .prj in upper case",
       [&] {
         // Upper-case names check that the world file and .prj beside the picture are found
         // whatever the case of their extensions.
         std::string path = georefScratch("UPPER.PNG");
         writeGdalPicture(path, "PNG", 120, 90, 3, nullptr, "");
         writeFile(georefScratch("UPPER.PGW"), "10\n0\n0\n-10\n600005\n5819995\n");
         writeFile(georefScratch("UPPER.PRJ"), utm31Esri);
         return std::deque{u16(path)};
       },
       georefScratch("UPPER.PNG"), true, "SRC_SRS=EPSG:32631"},
      {"OziExplorer .map with four points",
       [&] {
         writeGdalPicture(oziPicture, "PNG", 160, 120, 3, nullptr, "");
         writeFile(ozi, oziMapText("scan.png", utmCorners(160, 120), 160, 120));
         // The picture goes first, then the .map as the calibration chooser's answer; GDAL itself
         // is given the .map.
         return std::deque{u16(oziPicture), u16(ozi)};
       },
       ozi, true},
      {"BSB/KAP chart",
       [&] {
         // The four chart corners in longitude and latitude span 0.1 degree east and 0.05 degree
         // south over 64 by 48 pixels.
         writeFile(
             kap,
             kapBytes(64, 48,
                      {{0, 0, 4.0, 52.5}, {64, 0, 4.1, 52.5}, {64, 48, 4.1, 52.45}, {0, 48, 4.0, 52.45}}));
         return std::deque{u16(kap)};
       },
       kap, true},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that only this load's message boxes are checked. The streamed text
    // shows the first box when any appeared.
    backend->boxes.clear();
    ASSERT_TRUE(load(c.write()));
    EXPECT_TRUE(backend->boxes.empty()) << utf16ToUtf8(backend->boxes.empty() ? u"" : backend->boxes[0]);
    ASSERT_TRUE(mapProjection.georeferenced);
    // Opens the same file on its own, independent of the program's loader, to serve as the
    // reference for every comparison below.
    GdalReference gdal(c.reference, c.toWgs84, c.sourceSystem);
    ASSERT_TRUE(gdal.ok());
    const int w = mapCanvas.pictureWidth, h = mapCanvas.pictureHeight;
    // Fractions of the picture's width and height. For example, 0.5, 0.5 on a 200 by 150 picture
    // asks GDAL about column 100, row 75.
    for (auto [fc, fr] : {std::pair{0.3, 0.2}, {0.5, 0.5}, {0.91, 0.13}, {0.07, 0.88}}) {
      double lon, lat;
      ASSERT_TRUE(gdal.toLonLat(fc * w, fr * h, lon, lat));
      // The receiver's 32-bit floats, as the GGA parser hands them on.
      const float flat = float(lat), flon = float(lon);
      double column, row;
      // GDAL's column and row are computed from the rounded floats, so both sides see exactly the
      // same position.
      ASSERT_TRUE(gdal.toPixel(flon, flat, column, row));
      MapPoint p = projectToMap(flat, flon);
      // The map pixel p.x must hold GDAL's column. Its centre p.x + 0.5 then lies within half a
      // pixel: a column of 37.8 needs p.x = 37, since 37.5 is within 0.5 of 37.8. The 1e-6 lets a
      // column on a pixel edge count for either side.
      EXPECT_NEAR(p.x + 0.5, column, 0.5 + 1e-6) << fc << " " << fr;
      EXPECT_NEAR(p.y + 0.5, row, 0.5 + 1e-6) << fc << " " << fr;

      // A fix that lands on the map returns 0 and moves the view centre onto the very pixel
      // projectToMap gives.
      EXPECT_EQ(placeFix(flat, flon), 0);
      EXPECT_EQ(viewState.centerX, p.x);
      EXPECT_EQ(viewState.centerY, p.y);

      // Back: the middle of that pixel, as a position, is where GDAL puts it.
      double backLon, backLat, gc, gr;
      // Starts from the loaded projection, not GDAL, so a round trip that drifts by a pixel shows
      // up here. The tolerance is a thousandth of a pixel.
      ASSERT_TRUE(pictureToLonLat(*mapProjection.georeferenced, p.x + 0.5, p.y + 0.5, backLon, backLat));
      ASSERT_TRUE(gdal.toPixel(backLon, backLat, gc, gr));
      EXPECT_NEAR(gc, p.x + 0.5, 1e-3);
      EXPECT_NEAR(gr, p.y + 0.5, 1e-3);
    }
  }
}

// On a rotated UTM map, shape layers must take the map's projection once takeShapeProjection has
// run. The view centre must also convert to a position that projects back onto the same pixel.
TEST_F(Georeferenced, LayersAndTerrainFollowTheMapsSystem) {
  ASSERT_TRUE(load({u16(geoTiff("layers.tif", utmRotated, "EPSG:32631"))}));
  ASSERT_TRUE(mapProjection.georeferenced);
  takeShapeProjection();
  for (auto [lon, lat] : {std::pair{4.47f, 52.53f}, {4.48f, 52.52f}}) {
    MapPoint p = projectToMap(lat, lon);
    // Takes the doubles, while projectToMap takes floats; both must still agree to the pixel.
    POINT s = projectShapePoint(double(lon), double(lat));
    EXPECT_EQ(s.x, p.x);
    EXPECT_EQ(s.y, p.y);
    // The centre is set by hand so that mapCentreLonLat reads back the pixel just computed.
    viewState.centerX = p.x;
    viewState.centerY = p.y;
    float centreLat = 0, centreLon = 0;
    ASSERT_TRUE(mapCentreLonLat(centreLat, centreLon));
    MapPoint back = projectToMap(centreLat, centreLon);
    EXPECT_EQ(back.x, p.x);
    EXPECT_EQ(back.y, p.y);
  }
}

// Checks the loaded canvas pixels against known values, for compressed RGB, single-band grey and
// palette pictures.
TEST_F(Georeferenced, PixelsComeThroughGdalInTheirColours) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::pair<POINT, COLORREF>> pixels;
  } cases[] = {
      {"RGB GeoTIFF, deflate",
       [] {
         std::string path = georefScratch("deflate.tif");
         // The expected colours follow the test pattern: red is x, green is y and blue is x + y,
         // so (12, 30) reads 12, 30, 42.
         writeGdalPicture(path, "GTiff", 70, 50, 3, utmNorthUp, wktFor("EPSG:32631"), {"COMPRESS=DEFLATE"});
         return path;
       }(),
       {{{0, 0}, RGB(0, 0, 0)}, {{69, 49}, RGB(69, 49, 118)}, {{12, 30}, RGB(12, 30, 42)}}},
      {"grey GeoTIFF",
       [] {
         std::string path = georefScratch("grey.tif");
         // One band: each grey value is the column, so (5, 9) and (69, 0) read as 5 and 69 in all
         // three channels.
         writeGdalPicture(path, "GTiff", 70, 50, 1, utmNorthUp, wktFor("EPSG:32631"));
         return path;
       }(),
       {{{5, 9}, RGB(5, 5, 5)}, {{69, 0}, RGB(69, 69, 69)}}},
      {"palette chart",
       [] {
         std::string path = georefScratch("colours.kap");
         // Only three control points are given here, unlike the four in the placing test.
         writeFile(path, kapBytes(64, 48, {{0, 0, 4.0, 52.5}, {64, 0, 4.1, 52.5}, {64, 48, 4.1, 52.45}}));
         return path;
       }(),
       // Blocks of 8 pixels cycle through the chart's four colours.
       {{{0, 0}, RGB(255, 255, 255)},
        {{8, 0}, RGB(0, 0, 0)},
        {{16, 0}, RGB(255, 0, 0)},
        {{8, 16}, RGB(0, 0, 255)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load({u16(c.path)}));
    for (auto [at, colour] : c.pixels)
      EXPECT_EQ(GetPixel(mapCanvas.pictureDc, at.x, at.y), colour) << at.x << "," << at.y;
  }
}

// A picture of `bands` bands of `type`, sample (x, y) of band b from
// `sample`; the last band is alpha when `alpha` is set.
std::string bandsPicture(const std::string& name, const char* driver, GDALDataType type, int bands,
                         bool alpha, const std::function<double(int x, int y, int band)>& sample,
                         std::vector<const char*> options = {}, std::vector<const char*> statistics = {}) {
  // The size is fixed at 64 by 48. gdalScaledToBytes and the test below depend on it.
  const int w = 64, h = 48;
  GDALAllRegister();
  // Built in memory first, then copied. GDALCreateCopy writes through drivers that cannot create a
  // file directly, and lets band metadata and options go to the output.
  GDALDatasetH src = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, bands, type, nullptr);
  std::vector<double> row(static_cast<size_t>(w));
  for (int b = 1; b <= bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(src, b);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) row[size_t(x)] = sample(x, y, b);
      // Rows are handed over as Float64 and GDAL converts them to the band's type. A ramp value
      // such as 3071 therefore stays exact in UInt16.
      EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, y, w, 1, row.data(), w, 1, GDT_Float64, 0, 0), CE_None);
    }
    if (alpha && b == bands) GDALSetRasterColorInterpretation(band, GCI_AlphaBand);
    // Statistics go on every band except the alpha band. The list gets a null at its end because
    // GDAL reads it as a null-terminated string list.
    if (!statistics.empty() && !(alpha && b == bands)) {
      std::vector<const char*> list = statistics;
      list.push_back(nullptr);
      GDALSetMetadata(band, const_cast<char**>(list.data()), nullptr);
    }
  }
  GDALSetGeoTransform(src, const_cast<double*>(utmNorthUp));
  GDALSetProjection(src, wktFor("EPSG:32631").c_str());
  const std::string path = georefScratch(name);
  // The null entry ends the creation options list for GDAL.
  options.push_back(nullptr);
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), src, FALSE,
                                    const_cast<char**>(options.data()), nullptr, nullptr);
  EXPECT_NE(out, nullptr);
  if (out) GDALClose(out);
  GDALClose(src);
  return path;
}

// GDAL's own eight bits of a deeper picture: gdal_translate -ot Byte -scale.
std::vector<uint8_t> gdalScaledToBytes(const std::string& path) {
  // The -scale flag with no values makes GDAL scale from the band's own range to 0..255. Only band
  // 1 is read, at the fixed 64 by 48 size of bandsPicture.
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  const char* args[] = {"-of", "MEM", "-ot", "Byte", "-scale", nullptr};
  GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(args), nullptr);
  GDALDatasetH bytes = GDALTranslate("", ds, options, nullptr);
  GDALTranslateOptionsFree(options);
  std::vector<uint8_t> out(64 * 48);
  EXPECT_EQ(
      GDALRasterIO(GDALGetRasterBand(bytes, 1), GF_Read, 0, 0, 64, 48, out.data(), 64, 48, GDT_Byte, 0, 0),
      CE_None);
  GDALClose(bytes);
  GDALClose(ds);
  return out;
}

// Grey with alpha, and bands deeper than 8 bits, as GDAL reads them.
TEST_F(Georeferenced, GreyWithAlphaAndDeepBandsAsGdalReadsThem) {
  // Values (x + 64y) % 4096 run from 0 to 3071 over 64 by 48 pixels, so they fit in the 12 bits
  // that NBITS allows.
  auto ramp = [](int x, int y, int) { return double((x + 64 * y) % 4096); };
  // Band 1 is grey x * 4, from 0 to 252. Band 2 is alpha (y * 16) % 256, which repeats every 16
  // rows.
  auto greyAlpha = [](int x, int y, int band) { return band == 1 ? double(x * 4) : double((y * 16) % 256); };
  // In the heights case, x * 40 - y * 30 - 500 runs from -1910 to 2020, so some samples are
  // negative.
  const struct {
    const char* name;
    std::string path;
    bool alpha;  // grey and alpha over white; otherwise GDAL's own scaling to bytes
  } cases[] = {
      {"grey and alpha PNG", bandsPicture("greyalpha.png", "PNG", GDT_Byte, 2, true, greyAlpha), true},
      {"grey and alpha GeoTIFF",
       bandsPicture("greyalpha.tif", "GTiff", GDT_Byte, 2, true, greyAlpha, {"ALPHA=YES"}), true},
      {"12-bit ramp in 16-bit samples",
       bandsPicture("ramp12.tif", "GTiff", GDT_UInt16, 1, false, ramp, {"NBITS=12"}), false},
      {"16-bit samples whose statistics give the range",
       bandsPicture("stats16.tif", "GTiff", GDT_UInt16, 1, false, ramp, {},
                    {"STATISTICS_MINIMUM=1000", "STATISTICS_MAXIMUM=3000"}),
       false},
      {"signed 16-bit heights",
       bandsPicture("heights.tif", "GTiff", GDT_Int16, 1, false,
                    [](int x, int y, int) { return double(x * 40 - y * 30 - 500); }),
       false},
  };
  // Read whole, and by windows as a map above the memory budget is read.
  for (const uint64_t budget : {pictureWindowBudget(), uint64_t(1)})
    for (const auto& c : cases) {
      // Both traces are kept so that a failure names the case and the budget.
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(budget);
      const uint64_t wholeBudget = pictureWindowBudget();
      // The whole budget is put back before any assertion, because a failing ASSERT returns early
      // and would otherwise leave the budget at 1 for later tests.
      setPictureWindowBudget(budget);
      const bool loaded = load({u16(c.path)});
      setPictureWindowBudget(wholeBudget);
      ASSERT_TRUE(loaded);
      ASSERT_EQ(mapCanvas.pictureWidth, 64);
      ASSERT_EQ(mapCanvas.pictureHeight, 48);
      std::vector<uint8_t> expected(64 * 48);
      // Grey over white: x = 10, y = 4 gives grey 40 and alpha 64, so a = 0.251 and 40 * 0.251 +
      // 255 * 0.749 rounds to 201.
      if (c.alpha) {
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64; ++x) {
            const double a = greyAlpha(x, y, 2) / 255.0;
            expected[size_t(y * 64 + x)] = uint8_t(std::lround(greyAlpha(x, y, 1) * a + 255.0 * (1.0 - a)));
          }
      } else {
        // For deeper bands, the expected bytes are GDAL's own rescaling of the same file.
        expected = gdalScaledToBytes(c.path);
      }
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          const int grey = expected[size_t(y * 64 + x)];
          const COLORREF got = GetPixel(mapCanvas.pictureDc, x, y);
          // Every canvas pixel must be grey, with three equal channels, and within one step of the
          // expected value, which allows for rounding.
          ASSERT_EQ(GetRValue(got), GetGValue(got));
          ASSERT_EQ(GetRValue(got), GetBValue(got));
          ASSERT_NEAR(GetRValue(got), grey, 1) << x << "," << y;
        }
    }
}

// Paints one pixel red, then checks that restoring the canvas reads the GeoTIFF again and keeps
// its georeferencing.
TEST_F(Georeferenced, ClearReadsTheGeoTiffAgain) {
  ASSERT_TRUE(load({u16(geoTiff("clear.tif", utmNorthUp, "EPSG:32631"))}));
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 9, 4), RGB(9, 4, 13));
  SetPixel(mapCanvas.pictureDc, 9, 4, RGB(255, 0, 0));
  restoreCanvas(window);
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 9, 4), RGB(9, 4, 13));
  EXPECT_TRUE(mapProjection.georeferenced);
}

// Loads a georeferenced map first, so the calibrated load after it must turn the georeferencing
// off. It must then place positions exactly as a calibration-only map does.
TEST_F(Georeferenced, AnNdxMapAfterwardsPlacesAsBefore) {
  std::string ndx = georefScratch("home.ndx");
  // Two calibration points, each as pixel column, pixel row, longitude, latitude.
  writeFile(ndx, "151,794,80.220582,12.980398,1190,113,80.264992,13.008697");
  // A BMP as ever, and a TIFF without georeferencing given the same calibration.
  for (const std::string& picture :
       {writePatternBmp(1300, 900), geoTiff("plain-ndx.tif", nullptr, nullptr)}) {
    SCOPED_TRACE(picture);
    ASSERT_TRUE(load({u16(geoTiff("before.tif", utmNorthUp, "EPSG:32631"))}));
    ASSERT_TRUE(mapProjection.georeferenced);
    backend->boxes.clear();
    ASSERT_TRUE(load({u16(picture), u16(ndx)}));
    EXPECT_TRUE(backend->boxes.empty());
    EXPECT_FALSE(mapProjection.georeferenced);
    MapPoint p = projectToMap(12.99f, 80.24f);
    EXPECT_EQ(p.x, 605);
    EXPECT_EQ(p.y, 562);
    // The first calibration point lands one pixel up and left of the 151, 794 it is listed with.
    p = projectToMap(12.980398f, 80.220582f);
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 793);
  }
}

// Every refused load must report exactly the listed boxes and return false. The previously loaded
// map, its bitmap, pixels, calibration and placing must stay as they were.
TEST_F(Georeferenced, RefusalsKeepThePreviousMap) {
  // The determinant 10 * 10 - 10 * 10 is zero, so no pixel can be recovered from a position.
  const double singular[6] = {600000, 10, 10, 5820000, 10, 10};
  const std::string local =
      R"(LOCAL_CS["Site grid",UNIT["metre",1],AXIS["Easting",EAST],AXIS["Northing",NORTH]])";
  struct Case {
    const char* name;
    std::function<std::deque<std::u16string>()> answers;
    std::vector<std::u16string> boxes;
  } cases[] = {
      {"a transform that cannot be inverted",
       [&] { return std::deque{u16(geoTiff("singular.tif", singular, "EPSG:32631"))}; },
       {u"Error: can't invert the map's pixel transform"}},
      {"a coordinate system PROJ cannot use",
       [&] {
         std::string path = georefScratch("local.tif");
         // A local site grid has no link to the earth, so it cannot be turned into longitude and
         // latitude.
         writeGdalPicture(path, "GTiff", 50, 40, 3, utmNorthUp, local);
         return std::deque{u16(path)};
       },
       {u"Error: can't use the map's coordinate system"}},
      {"a world file in metres with no coordinate system",
       [&] {
         std::string path = georefScratch("nosystem.png");
         writeGdalPicture(path, "PNG", 50, 40, 3, nullptr, "");
         writeFile(georefScratch("nosystem.pgw"), "10\n0\n0\n-10\n600005\n5819995\n");
         return std::deque{u16(path)};
       },
       {u"Error: can't use the map's coordinate system"}},
      {"a GeoTIFF cut short",
       [&] {
         std::string whole = geoTiff("whole.tif", utmNorthUp, "EPSG:32631", 300, 300);
         std::string cut = georefScratch("cut.tif");
         std::string bytes = readAll(whole);
         // Half of a 300 by 300 file, so the header opens but the pixel data ends early.
         writeFile(cut, bytes.substr(0, bytes.size() / 2));
         return std::deque{u16(cut)};
       },
       {u"Error: can't read file"}},
      {"a world file in metres with a longitude/latitude .prj",
       [&] {
         std::string path = georefScratch("metres.png");
         writeGdalPicture(path, "PNG", 50, 40, 3, nullptr, "");
         writeFile(georefScratch("metres.pgw"), "10\n0\n0\n-10\n600005\n5819995\n");
         // Metre-sized values read as degrees put the corners at latitudes far outside -90 to 90.
         writeFile(georefScratch("metres.prj"), wktFor("EPSG:4326"));
         return std::deque{u16(path)};
       },
       {u"Error: can't place the map: its corners are not positions on the earth"}},
      {"a GeoTIFF in WGS 84 degrees with a transform in UTM metres",
       [&] { return std::deque{u16(geoTiff("utm-as-degrees.tif", utmNorthUp, "EPSG:4326"))}; },
       {u"Error: can't place the map: its corners are not positions on the earth"}},
      {"a GeoTIFF whose origin lies 1e300 m away",
       [&] {
         const double far[6] = {1e300, 10, 0, 1e300, 0, -10};
         return std::deque{u16(geoTiff("far.tif", far, "EPSG:32631"))};
       },
       {u"Error: can't place the map: its corners are not positions on the earth"}},
      {"a PNG whose calibration chooser is cancelled",
       [&] {
         std::string path = georefScratch("uncalibrated.png");
         writeGdalPicture(path, "PNG", 50, 40, 3, nullptr, "");
         // The empty answer stands for a cancelled chooser.
         return std::deque<std::u16string>{u16(path), u""};
       },
       {u"Error: can't open ndx file",
        u"Error: no georeferencing and no calibration: the map is not loaded"}},
      {"a PNG whose OziExplorer .map puts every point in one place",
       [&] {
         std::string path = georefScratch("onepoint.png");
         writeGdalPicture(path, "PNG", 50, 40, 3, nullptr, "");
         std::vector<ControlPoint> points = utmCorners(50, 40);
         // Every control point gets the first point's position, leaving nothing to fit a transform
         // from.
         for (ControlPoint& p : points) p.lon = points[0].lon, p.lat = points[0].lat;
         writeFile(georefScratch("onepoint.map"), oziMapText("onepoint.png", points, 50, 40));
         return std::deque<std::u16string>{u16(path), u16(georefScratch("onepoint.map"))};
       },
       {u"Error: can't read ndx file",
        u"Error: no georeferencing and no calibration: the map is not loaded"}},
      {"no georeferencing and the calibration chooser cancelled",
       [&] {
         return std::deque<std::u16string>{u16(geoTiff("plain.tif", nullptr, nullptr)), u""};
       },
       {u"Error: can't open ndx file",
        u"Error: no georeferencing and no calibration: the map is not loaded"}},
      {"no georeferencing and an OziExplorer .map that is none",
       [&] {
         std::string bad = georefScratch("bad.map");
         // Only the header line; no points or picture follow it.
         writeFile(bad, "OziExplorer Map Data File Version 2.2\r\nnothing else\r\n");
         return std::deque<std::u16string>{u16(geoTiff("plain2.tif", nullptr, nullptr)), u16(bad)};
       },
       {u"Error: can't read ndx file",
        u"Error: no georeferencing and no calibration: the map is not loaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map in place before each refusal. Its (7, 5) pixel reads 7, 5, 12 in the pattern red x,
    // green y, blue x + y.
    ASSERT_TRUE(load({u16(geoTiff("previous.tif", utmNorthUp, "EPSG:32631"))}));
    // A value that no load would set, so any overwrite of the calibration shows.
    mapCalibration.px1 = 77;
    const auto previousMap = mapProjection.georeferenced;
    const HBITMAP previousPicture = mapCanvas.pictureBitmap;
    const MapPoint previousPlace = projectToMap(52.52f, 4.47f);
    const std::u16string previousPath = mapCanvas.picturePath;
    backend->boxes.clear();

    // The load must fail, and the same shared state read before it must read the same afterwards.
    EXPECT_FALSE(load(c.answers()));
    EXPECT_EQ(backend->boxes, c.boxes);
    EXPECT_EQ(mapProjection.georeferenced, previousMap);
    EXPECT_EQ(mapCanvas.pictureBitmap, previousPicture);
    EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 7, 5), RGB(7, 5, 12));
    EXPECT_EQ(mapCalibration.px1, 77);
    MapPoint now = projectToMap(52.52f, 4.47f);
    EXPECT_EQ(now.x, previousPlace.x);
    EXPECT_EQ(now.y, previousPlace.y);
    (void)previousPath;
  }
}

// What the real window draws over a georeferenced map: the scale bar's
// metres against the ground distance across the screen, and the course
// arrow against where a fix moving on that course lands on the picture.
TEST_F(Georeferenced, ScaleBarAndCourseArrowFollowTheMap) {
  // 0.2617993878 radians is 15 degrees. Each pixel is 112 m on both axes, turned by that angle.
  const double turned[6] = {600000,  112 * std::cos(0.2617993878), 112 * std::sin(0.2617993878),
                            5820000, 112 * std::sin(0.2617993878), -112 * std::cos(0.2617993878)};
  const struct {
    const char* name;
    const double* transform;
    float zoom;
  } cases[] = {
      {"UTM 31 N, north up, 10 m", utmNorthUp, 1.0f},
      {"UTM 31 N, turned 15 degrees, 112 m", turned, 2.0f},
      {"UTM 31 N, turned and sheared", utmRotated, 0.5f},
  };
  geod_geodesic wgs84;
  // The WGS 84 semi-major axis and flattening, so the geodesic distances measure the same
  // ellipsoid the map uses.
  geod_init(&wgs84, 6378137.0, 1.0 / 298.257223563);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = geoTiff("scale" + std::to_string(n++) + ".tif", c.transform, "EPSG:32631");
    ASSERT_TRUE(load({u16(path)}));
    // The view status is read with the map marked as loaded and the centre placed at 100, 75 for
    // every case.
    mapCanvas.mapLoaded = 1;
    viewState.centerX = 100;
    viewState.centerY = 75;
    viewState.zoom = c.zoom;
    const ViewStatus view = currentViewStatus();
    GdalReference gdal(path, true);
    ASSERT_TRUE(gdal.ok());

    // Fifty canvas pixels either side of the centre, along the screen's x.
    double lon1, lat1, lon2, lat2, metres;
    // Half a pixel is added to reach pixel centres. The two points are 100 canvas pixels apart
    // along a row.
    ASSERT_TRUE(gdal.toLonLat(100.5 - 50, 75.5, lon1, lat1));
    ASSERT_TRUE(gdal.toLonLat(100.5 + 50, 75.5, lon2, lat2));
    geod_inverse(&wgs84, lat1, lon1, lat2, lon2, &metres, nullptr, nullptr);
    // At zoom 2, a screen pixel covers twice the ground of a canvas pixel. The tolerance is one
    // part in ten thousand of the expected value.
    EXPECT_NEAR(view.metresPerPixel, metres / 100.0 * c.zoom, metres / 100.0 * c.zoom * 1e-4);

    double lon, lat;
    ASSERT_TRUE(gdal.toLonLat(100.5, 75.5, lon, lat));
    for (double course : {0.0, 45.0, 90.0, 200.0, 315.0}) {
      double movedLat, movedLon, column, row;
      // Walks 30 m from the centre's position along the course, then asks GDAL which pixel that
      // is.
      geod_direct(&wgs84, lat, lon, course, 30.0, &movedLat, &movedLon, nullptr);
      ASSERT_TRUE(gdal.toPixel(movedLon, movedLat, column, row));
      // Rows grow downward, so -(row - 75.5) points up. atan2(east, up) gives the bearing
      // clockwise from the top of the screen, and negative bearings are moved into 0..360.
      double expected = std::atan2(column - 100.5, -(row - 75.5)) * 180.0 / M_PI;
      if (expected < 0) expected += 360.0;
      double drawn = courseOnScreen(course, view);
      double apart = std::fabs(drawn - expected);
      // Compared round the circle, so 359.98 and 0.01 count as 0.03 degree apart.
      EXPECT_LT(std::min(apart, 360.0 - apart), 0.05)
          << course << ": drawn " << drawn << ", seen " << expected;
    }
  }
}

TEST(LonLatConversion, ConvertsAndRefuses) {
  LonLatConversion utm;
  ASSERT_TRUE(utm.open("EPSG:32631"));
  // The zone's central meridian on the equator maps to easting 500000 and northing 0.
  double x = 3.0, y = 0.0;
  ASSERT_TRUE(utm.toCrs(x, y));
  EXPECT_NEAR(x, 500000.0, 1e-6);
  EXPECT_NEAR(y, 0.0, 1e-6);
  ASSERT_TRUE(utm.toLonLat(x, y));
  EXPECT_NEAR(x, 3.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);

  // A .prj as shapefile layers carry them: ESRI WKT.
  LonLatConversion prj;
  // The ESRI WKT must be understood as well as the EPSG code, and give the same zone.
  ASSERT_TRUE(prj.open(utm31Esri));
  x = 500000.0, y = 0.0;
  ASSERT_TRUE(prj.toLonLat(x, y));
  EXPECT_NEAR(x, 3.0, 1e-9);

  // Each of these must be refused, and the conversion must stay closed afterwards.
  for (const char* unusable : {"", "no system at all", "+proj=merc", R"(LOCAL_CS["Site",UNIT["metre",1]])"}) {
    LonLatConversion c;
    EXPECT_FALSE(c.open(unusable)) << unusable;
    EXPECT_FALSE(c.isOpen());
  }
}

// A PNG's georeferencing can only sit in a file beside it; each of the names
// GDAL looks for is found, in either case, and none means no georeferencing.
TEST(PictureGeoreference, WorldFilesBesideThePictureAreFound) {
  // The top left pixel centre is 600005, so the corner read back is 600005 - 10 / 2 = 600000.
  const char* world = "10\n0\n0\n-10\n600005\n5819995\n";
  const struct {
    const char* extension;  // of the file beside beside<n>.png
    bool found;
  } cases[] = {{".pgw", true}, {".pngw", true}, {".wld", true},
               {".PGW", true}, {".txt", false}, {nullptr, false}};
  int n = 0;
  // Each case gets its own stem, so no case sees a world file left by another. A null extension
  // writes nothing beside the picture.
  for (const auto& c : cases) {
    const std::string stem = "beside" + std::to_string(n++);
    const std::string png = georefScratch(stem + ".png");
    writeGdalPicture(png, "PNG", 8, 8, 3, nullptr, "");
    if (c.extension) writeFile(georefScratch(stem + c.extension), world);
    PictureGeoreference g;
    EXPECT_EQ(getPictureGeoreference(u16(png).c_str(), &g), c.found)
        << (c.extension ? c.extension : "nothing beside");
    if (c.found) {
      // Checked only where a file was found; elsewhere g is left as it came back.
      EXPECT_EQ(g.geoTransform[0], 600000.0);
    }
  }
}

}  // namespace
