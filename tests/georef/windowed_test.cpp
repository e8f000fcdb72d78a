// Maps read by windows: tile sets, mosaics and pictures too large to hold,
// made with GDAL's own tools from the demo map in the set-up.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/map_commands.h"
#include "map/map_projection.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"
#include "tests/georef/georef_files.h"
#include "tests/georef/map_loading.h"
#include "tests/support/test_backend.h"

namespace fs = std::filesystem;

namespace {

// The demo folder in the source tree, holding the picture home.bmp, its calibration home.ndx and
// the shapefile home.shp that the maps here are made from.
const std::string kDemo = std::string(KESTRA_SOURCE_DIR) + "/demo/";

// Every file these tests make gets the "windowed-" prefix in the georef scratch folder, so
// huge.tif becomes windowed-huge.tif; the drive test depends on that name.
std::string scratch(const std::string& name) { return georefScratch("windowed-" + name); }

// True only when the shell command exits with status 0; its output is discarded, so a failing tool
// shows only as a failed expectation.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The demo island (0 to 1 degree north and east) as a GeoTIFF, and from it
// the tile sets and a mosaic of its two halves, each made once.
const std::string& demoGeoTiff() {
  // The static local runs the lambda once per test process, so every test shares one converted
  // GeoTIFF. -a_ullr 0 1 1 0 puts the upper-left corner at lon 0, lat 1 and the lower-right at lon
  // 1, lat 0.
  static const std::string path = [] {
    std::string p = scratch("demo.tif");
    EXPECT_TRUE(run("gdal_translate -q -a_srs EPSG:4326 -a_ullr 0 1 1 0 " + kDemo + "home.bmp " + p));
    return p;
  }();
  return path;
}

// The command gets the output path appended as its last argument. It runs only when that file is
// missing, so a file left in the scratch folder by an earlier run is reused as it is.
std::string made(const std::string& name, const std::string& command) {
  const std::string path = scratch(name);
  if (!fs::exists(path)) {
    EXPECT_TRUE(run(command + " " + path)) << command;
  }
  return path;
}

class Windowed : public MapLoadingTest {
 protected:
  // The base TearDown runs first. The budget is then set back to 256 MiB so that a test that
  // lowered it does not change how later tests read their pictures.
  void TearDown() override {
    MapLoadingTest::TearDown();
    setPictureWindowBudget(uint64_t(256) << 20);
  }
};

TEST_F(Windowed, TileSetsAndMosaicsPlaceFixesWhereGdalSays) {
  const std::string tif = demoGeoTiff();
  // The demo is 2000 columns wide: -srcwin 0 0 1000 2000 takes columns 0 to 999 and the east sheet
  // starts at column 1000, so the two halves meet with no gap or overlap.
  const std::string west = made("west.tif", "gdal_translate -q -srcwin 0 0 1000 2000 " + tif);
  const std::string east = made("east.tif", "gdal_translate -q -srcwin 1000 0 1000 2000 " + tif);
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"MBTiles (Web Mercator, PNG tiles)", made("demo.mbtiles", "gdal_translate -q -of MBTiles " + tif)},
      {"GeoPackage tiles", made("demo.gpkg", "gdal_translate -q -of GPKG " + tif)},
      {"a VRT mosaic of two sheets",
       made("demo.vrt", "gdalbuildvrt -q " + scratch("demo.vrt.tmp") + " " + west + " " + east + " && mv " +
                            scratch("demo.vrt.tmp"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend->boxes.clear();
    ASSERT_TRUE(load({utf8ToUtf16(c.path)}));
    EXPECT_TRUE(backend->boxes.empty());
    ASSERT_TRUE(tiledPixels(mapCanvas.pictureBitmap)) << "a tile set is never read whole";
    ASSERT_TRUE(mapProjection.georeferenced);
    GdalReference gdal(c.path, true);
    ASSERT_TRUE(gdal.ok());
    GDALDatasetH ds = GDALOpen(c.path.c_str(), GA_ReadOnly);
    ASSERT_TRUE(ds);
    // toPixel takes longitude first and placeFix takes latitude first. The centre pixel spans
    // centerX to centerX + 1, so a distance of at most half a pixel from its middle means GDAL's
    // column lies inside it.
    for (auto [lon, lat] : {std::pair{0.1813f, 0.4694f}, {0.62f, 0.31f}, {0.5f, 0.5f}}) {
      double column, row;
      ASSERT_TRUE(gdal.toPixel(lon, lat, column, row));
      EXPECT_EQ(placeFix(lat, lon), 0);
      EXPECT_NEAR(viewState.centerX + 0.5, column, 0.5 + 1e-6);
      EXPECT_NEAR(viewState.centerY + 0.5, row, 0.5 + 1e-6);
      // The canvas holds GDAL's pixel there.
      uint8_t rgb[3];
      // The read uses the canvas centre as a pixel of the dataset itself, so this also checks that
      // the canvas keeps the dataset's own pixel grid, for example Web Mercator for MBTiles.
      for (int band = 0; band < 3; ++band)
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, band + 1), GF_Read, viewState.centerX, viewState.centerY,
                               1, 1, &rgb[band], 1, 1, GDT_Byte, 0, 0),
                  CE_None);
      EXPECT_EQ(GetPixel(mapCanvas.pictureDc, viewState.centerX, viewState.centerY),
                RGB(rgb[0], rgb[1], rgb[2]));
    }
    GDALClose(ds);
  }
}

TEST_F(Windowed, VectorTilesAndBrokenSetsKeepTheRunGoing) {
  const std::string tif = demoGeoTiff();
  const std::string tiles = made("good.mbtiles", "gdal_translate -q -of MBTiles " + tif);
  const std::string vectors = scratch("vectors.mbtiles");
  // ogr2ogr makes a vector MBTiles file, which has no raster bands; like made(), it is built only
  // when missing.
  if (!fs::exists(vectors)) {
    ASSERT_TRUE(
        run("ogr2ogr -f MBTiles -a_srs EPSG:4326 -dsco MAXZOOM=8 " + vectors + " " + kDemo + "home.shp"));
  }
  const std::string bytes = readAll(tiles);
  const std::string cut = scratch("cut.mbtiles");
  // Keeping only the first third of the file leaves the header in place while most tiles are
  // missing.
  writeFile(cut, bytes.substr(0, bytes.size() / 3));
  // Garbage over the second half: the tiles stored there no longer decode.
  std::string damaged = bytes;
  // Every seventh byte of the second half is overwritten with the same values on each run, so the
  // damage can be repeated.
  for (size_t i = bytes.size() / 2; i < bytes.size(); i += 7) damaged[i] = char(i * 31);
  const std::string broken = scratch("damaged.mbtiles");
  writeFile(broken, damaged);

  // A good map is loaded first so that each refusal below can be checked to keep it.
  ASSERT_TRUE(load({utf8ToUtf16(tif)}));
  backend->boxes.clear();
  const HBITMAP previous = mapCanvas.pictureBitmap;
  EXPECT_FALSE(load({utf8ToUtf16(vectors)}));
  EXPECT_EQ(backend->boxes,
            std::vector<std::u16string>{u"Error: vector tiles: only raster maps can be shown"});
  EXPECT_EQ(mapCanvas.pictureBitmap, previous);

  // Cut short or damaged: refused, or shown with background where tiles are
  // bad; never a crash.
  for (const std::string& path : {cut, broken}) {
    SCOPED_TRACE(path);
    backend->boxes.clear();
    // Both outcomes are accepted: a refusal must leave the previous map in place, and a load must
    // survive the reads below.
    if (!load({utf8ToUtf16(path)})) {
      EXPECT_EQ(backend->boxes, std::vector<std::u16string>{u"Error: can't read file"});
      EXPECT_EQ(mapCanvas.pictureBitmap, previous);
      continue;
    }
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP pixels = CreateBitmap(640, 480, 1, 32, nullptr);
    SelectObject(screen, pixels);
    // The window steps across the whole picture in 640 x 480 pieces, so each region is read
    // through the canvas, bad tiles included; the copied pixels are never checked.
    for (int y = 0; y < mapCanvas.pictureHeight; y += 480)
      for (int x = 0; x < mapCanvas.pictureWidth; x += 640)
        BitBlt(screen, 0, 0, 640, 480, mapCanvas.pictureDc, x, y, SRCCOPY);
    DeleteDC(screen);
    DeleteObject(pixels);
  }
}

// A BMP above the budget goes through GDAL by windows and is placed by its
// two-point calibration as before.
TEST_F(Windowed, APictureAboveTheBudgetIsReadByWindowsAndCalibratedAsBefore) {
  // At 1 MiB the 2000 x 2000 demo picture is over the budget whatever its pixel depth, because it
  // has four million pixels.
  setPictureWindowBudget(uint64_t(1) << 20);
  // The chooser is answered twice: first with the picture, then with its two-point calibration.
  ASSERT_TRUE(load({utf8ToUtf16(kDemo + "home.bmp"), utf8ToUtf16(kDemo + "home.ndx")}));
  ASSERT_TRUE(tiledPixels(mapCanvas.pictureBitmap));
  EXPECT_EQ(mapCanvas.pictureWidth, 2000);
  EXPECT_EQ(mapCalibration.px2, 2000);
  // Under the lowered budget, SHLoadDIBitmap also returns a tiled bitmap.
  HBITMAP whole = SHLoadDIBitmap(utf8ToUtf16(kDemo + "home.bmp").c_str());
  EXPECT_TRUE(tiledPixels(whole));
  // With the budget raised again, the reference loads whole, so the windowed canvas is compared
  // with pixels read in a different way.
  setPictureWindowBudget(uint64_t(256) << 20);
  HBITMAP reference = SHLoadDIBitmap(utf8ToUtf16(kDemo + "home.bmp").c_str());
  ASSERT_FALSE(tiledPixels(reference));
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, reference);
  for (auto [x, y] : {std::pair{0, 0}, {1999, 1999}, {360, 1060}, {1234, 567}})
    EXPECT_EQ(GetPixel(mapCanvas.pictureDc, x, y), GetPixel(dc, x, y)) << x << "," << y;
  DeleteDC(dc);
  DeleteObject(reference);
  DeleteObject(whole);
}

// A 40000 x 40000 GeoTIFF, sparse so that making it costs nothing: the
// program opens it and follows a drive across it in far less memory than
// its pixels would take.
TEST(WindowedProgram, AHugeGeoTiffFollowsADriveInBoundedMemory) {
  const std::string tif = scratch("huge.tif");
  // SPARSE_OK leaves the unwritten tiles out of the file, so a 40000 x 40000 picture takes almost
  // no disk.
  ASSERT_TRUE(
      run("gdal_create -q -of GTiff -outsize 40000 40000 -bands 3 -co TILED=YES -co COMPRESS=DEFLATE "
          "-co SPARSE_OK=TRUE -a_srs EPSG:4326 -a_ullr 0 1 1 0 " +
          tif));
  std::string script = "answer chooser windowed-huge.tif\ncommand 40040\ncommand 40139\ncommand 40027\n";
  // Across the map from corner to corner, a fix every hundredth of a degree.
  for (int i = 1; i < 100; ++i) {
    // Latitude and longitude are equal, so the drive follows the diagonal. At i = 50, deg is 0.5
    // and the minutes are 30, so the latitude field reads 0030.0000: two digits of degrees, then
    // minutes. The longitude field has three digits of degrees.
    const double deg = i / 100.0, minutes = deg * 60;
    char sentence[128], line[256];
    std::snprintf(sentence, sizeof sentence, "GPGGA,120000,00%07.4f,N,000%07.4f,E,1,08,0.9,10.0,M,0.0,M,,",
                  minutes, minutes);
    int sum = 0;
    // The NMEA checksum is the XOR of every character between $ and *, written as two hex digits.
    for (const char* p = sentence; *p; ++p) sum ^= *p;
    // The backslashes are escaped so that the script's quoted string itself carries the CR LF
    // ending each sentence.
    std::snprintf(line, sizeof line, "port 0 read \"$%s*%02X\\r\\n\"\nidle 1\n", sentence, sum);
    script += line;
  }
  script += "command 40033\nidle 2\ncommand 40034\nidle 2\ndump\n";
  writeFile(scratch("huge.kscript"), script);
  // The program runs from the scratch folder so that the relative names windowed-huge.tif and
  // windowed-huge.kscript resolve there.
  const std::string command =
      "cd '" + fs::path(tif).parent_path().string() + "' && '" + KESTRA_BINARY_DIR +
      "/kestra' --headless --screen 1920x1080 --com 0=script --script windowed-huge.kscript "
      "--transcript windowed-huge.transcript";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string transcript = readAll(scratch("huge.transcript"));
  EXPECT_NE(transcript.find("pictureWidth=40000 pictureHeight=40000"), std::string::npos) << transcript;
  const size_t at = transcript.find("centerX=");
  ASSERT_NE(at, std::string::npos) << transcript;
  // The last fix is at 0.99 degrees, and 0.99 x 40000 gives column 39600. atoi reads the digits
  // just after the eight characters of "centerX=".
  EXPECT_NEAR(std::atoi(transcript.c_str() + at + 8), 39600, 2) << "the drive reached the far corner";
#ifndef __SANITIZE_ADDRESS__  // its shadow and quarantine outweigh any map
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  // ru_maxrss is in kB and RUSAGE_CHILDREN covers the program that std::system waited for. The
  // limit of about 250 MiB compares with the 40000 x 40000 x 3 bytes, 4.8 GB, that the whole
  // picture would take.
  EXPECT_LT(usage.ru_maxrss, 250 * 1024) << "peak resident kB";
#endif
}

}  // namespace
