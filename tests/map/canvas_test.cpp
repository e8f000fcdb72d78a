/*
 * Tests how a map picture is loaded and then its calibration, through two file choosers whose
 * answers the test backend replays in order. It also checks what each kind of failure keeps, and
 * how restoreCanvas and the clear commands bring back an unmarked picture. For a generated canvas
 * they copy its backup; otherwise they read the accepted picture's file again. The fixture resets
 * program state before and after each test and writes its files into its own scratch folder.
 * generatedCanvas gives the canvas and its backup different colours, so a pixel shows which of the
 * two is present.
 */
#include "map/canvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shape_settings.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/map_commands.h"
#include "map/view.h"
#include "platform/raster_internal.h"
#include "tests/support/pattern.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_files.h"

namespace {

// Fixture pictures live under the source tree; the path is widened to UTF-16 because chooser
// answers and stored paths are UTF-16.
std::u16string fixture(const std::string& name) {
  return widen(std::string(KESTRA_SOURCE_DIR) + "/tests/map/fixtures/" + name);
}

class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    window = testWindow();
    backend = &testBackend();
    resetProgramState();
    // A valid calibration with px2 = 1000, which tests give as the second chooser answer.
    goodNdx = file("good.ndx", "10,20,80.1,12.9,1000,30,80.3,13.1");
  }

  // Resets after the test as well, so that state set here is not seen by the next test.
  void TearDown() override { resetProgramState(); }

  // A canvas of a given colour with a backup of another, as a generated canvas has.
  void generatedCanvas(int w, int h, COLORREF canvasColour, COLORREF backupColour) {
    // Resets first, so that canvas fields left by an earlier case are cleared before the new
    // bitmaps go in.
    resetProgramState();
    std::vector<COLORREF> a(size_t(w) * size_t(h), canvasColour), b(size_t(w) * size_t(h), backupColour);
    mapCanvas.pictureBitmap = CreateBitmap(w, h, 1, 32, a.data());
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
    mapCanvas.backupBitmap = CreateBitmap(w, h, 1, 32, b.data());
    mapCanvas.backupDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.backupDc, reinterpret_cast<HGDIOBJ>(mapCanvas.backupBitmap));
    // Marks the map as loaded, as a successful load does.
    mapCanvas.mapLoaded = 1;
  }

  // A file of the test's own, as the program's calls take its path.
  std::u16string file(const std::string& name, const std::string& text) {
    // EXPECT rather than ASSERT because the helper returns a value; a failed write shows up as a
    // failed load later.
    EXPECT_TRUE(folder.write(name, text));
    return folder.path16(name);
  }

  ScratchFolder folder{"canvas"};
  HWND window = nullptr;
  TestBackend* backend = nullptr;
  std::u16string goodNdx;
};

TEST_F(Canvas, LoadsAPictureThenItsCalibration) {
  // Painting once validates the window, so a later windowNeedsPaint can only come from the load
  // itself.
  PAINTSTRUCT ps;
  BeginPaint(window, &ps);
  EndPaint(window, &ps);
  // The answers are taken in the order the choosers open: the picture first, then the calibration.
  backend->chooserAnswers = {fixture("png_rgb.png"), goodNdx};
  EXPECT_TRUE(loadMapPicture(window));
  EXPECT_TRUE(windowNeedsPaint(window));  // the new picture is painted at once
  EXPECT_TRUE(backend->boxes.empty());
  EXPECT_EQ(mapCanvas.mapLoaded, 1);
  ASSERT_NE(mapCanvas.pictureBitmap, nullptr);
  // The png_rgb fixture is 13 pixels wide, which shows that this file and no other was read.
  EXPECT_EQ(mapCanvas.pictureBitmap->width, 13);
  EXPECT_EQ(std::u16string(mapCanvas.picturePath), fixture("png_rgb.png"));
  EXPECT_EQ(mapCalibration.px2, 1000);
  EXPECT_EQ(std::u16string(calibrationPath), goodNdx);

  ASSERT_EQ(backend->choosers.size(), 2u);
  using Filters = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(backend->choosers[0].title, u"Open File");
  EXPECT_EQ(backend->choosers[0].initialPath, u"home.bmp");
  EXPECT_EQ(backend->choosers[0].filters, (Filters{{u"(*.bmp)", u"*.bmp"},
                                                   {u"(*.png)", u"*.png"},
                                                   {u"(*.jpg)", u"*.jpg"},
                                                   {u"(*.tif)", u"*.tif"},
                                                   {u"(*.tiff)", u"*.tiff"},
                                                   {u"(*.kap)", u"*.kap"},
                                                   {u"(*.mbtiles)", u"*.mbtiles"},
                                                   {u"(*.gpkg)", u"*.gpkg"},
                                                   {u"(*.vrt)", u"*.vrt"}}));
  EXPECT_EQ(backend->choosers[0].flags, OFN_FILEMUSTEXIST | OFN_EXPLORER);
  EXPECT_EQ(backend->choosers[1].title, u"Open File");
  EXPECT_EQ(backend->choosers[1].filters,
            (Filters{{u"(*.ndx)", u"*.ndx"}, {u"(*.txt)", u"*.txt"}, {u"(*.map)", u"*.map"}}));
}

// If the picture chooser is cancelled or the file cannot be read, the call returns false and the
// old canvas, its backup and canvasFromShapes are all kept. If the picture loads but the
// calibration fails, it returns true with the new picture, no backup and canvasFromShapes cleared.
// In every case the calibration stays at its initial values.
TEST_F(Canvas, FailuresKeepWhatWasThere) {
  const std::u16string notAPicture = file("text.bmp", "this is no picture");
  const std::u16string flatNdx = file("flat.ndx", "10,20,80.1,12.9,1000,30,80.3,12.9");
  struct Case {
    const char* name;
    std::deque<std::u16string> answers;
    bool result;
    std::vector<std::u16string> boxes;
    bool pictureReplaced;
  } cases[] = {
      {"chooser cancelled", {u""}, false, {u"Error: can't open file"}, false},
      {"a file that is no picture", {notAPicture}, false, {u"Error: can't read file"}, false},
      {"a file that has gone", {widen("/nonexistent/home.bmp")}, false, {u"Error: can't read file"}, false},
      {"calibration cancelled", {fixture("bmp_8bit.bmp"), u""}, true, {u"Error: can't open ndx file"}, true},
      {"calibration on one latitude",
       {fixture("bmp_8bit.bmp"), flatNdx},
       true,
       {u"Error: can't read ndx file"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend->boxes.clear();
    // The canvas colour RGB(1, 2, 3) at (5, 5) later shows whether the picture was kept.
    generatedCanvas(40, 30, RGB(1, 2, 3), RGB(4, 5, 6));
    mapCanvas.canvasFromShapes = 1;
    HBITMAP before = mapCanvas.pictureBitmap;
    backend->chooserAnswers.assign(c.answers.begin(), c.answers.end());

    EXPECT_EQ(loadMapPicture(window), c.result);
    EXPECT_EQ(backend->boxes, c.boxes);
    EXPECT_EQ(mapCanvas.mapLoaded, 1);
    // flat.ndx has equal latitudes, so it is refused as a whole, and no field of it is applied.
    EXPECT_EQ(mapCalibration.px1, MapCalibration{}.px1);
    EXPECT_DOUBLE_EQ(mapCalibration.lat2, MapCalibration{}.lat2);
    if (c.pictureReplaced) {
      EXPECT_NE(mapCanvas.pictureBitmap, before);
      EXPECT_EQ(mapCanvas.canvasFromShapes, 0);
      EXPECT_EQ(mapCanvas.backupBitmap, nullptr);
      EXPECT_EQ(mapCanvas.backupDc, nullptr);
    } else {
      EXPECT_EQ(mapCanvas.pictureBitmap, before);
      EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 5, 5), RGB(1, 2, 3));
      EXPECT_EQ(mapCanvas.canvasFromShapes, 1);
      EXPECT_NE(mapCanvas.backupDc, nullptr);
    }
  }
}

// Only the generated area is copied back. For shapes, this area is canvasScale times 1024 wide and
// canvasAspect times that width high: 0.5 gives 512 by 384, and 1.0 with 1.25 gives 1024 by 1280.
// The terrain canvas restores 600 by 600 whatever the scale and aspect. The last restored pixel
// must have the backup colour, and the pixel just past each edge the canvas colour.
TEST_F(Canvas, RestoreCopiesTheBackupOfAGeneratedCanvas) {
  struct Case {
    const char* name;
    int fromShapes, fromTerrain;
    float scale;
    double aspect;
    int restoredWidth, restoredHeight;
  } cases[] = {
      {"shape canvas at 512", 1, 0, 0.5f, 0.75, 512, 384},
      {"shape canvas at 1024, taller than wide", 1, 0, 1.0f, 1.25, 1024, 1280},
      {"terrain canvas", 0, 1, 2.0f, 1.0, 600, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1400 square, so each restored area fits inside with an edge to check.
    generatedCanvas(1400, 1400, RGB(200, 0, 0), RGB(0, 0, 200));
    mapCanvas.canvasFromShapes = c.fromShapes;
    mapCanvas.canvasFromTerrain = c.fromTerrain;
    shapeSettings.canvasScale = c.scale;
    canvasAspect = c.aspect;
    restoreCanvas(window);
    HDC dc = mapCanvas.pictureDc;
    EXPECT_EQ(GetPixel(dc, c.restoredWidth - 1, c.restoredHeight - 1), RGB(0, 0, 200));
    EXPECT_EQ(GetPixel(dc, c.restoredWidth, 0), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, c.restoredHeight), RGB(200, 0, 0));
  }
}

// Loading a real picture clears canvasFromTerrain, so restoreCanvas rereads the file and undoes
// the green pixel instead of copying the stale 600 by 600 backup.
TEST_F(Canvas, APictureAfterATerrainCanvasMakesClrReloadTheFile) {
  generatedCanvas(600, 600, RGB(9, 9, 9), RGB(7, 7, 7));
  mapCanvas.canvasFromTerrain = 1;
  backend->chooserAnswers = {fixture("bmp_24bit.bmp"), goodNdx};
  ASSERT_TRUE(loadMapPicture(window));
  EXPECT_EQ(mapCanvas.canvasFromTerrain, 0);
  COLORREF original = GetPixel(mapCanvas.pictureDc, 2, 2);
  SetPixel(mapCanvas.pictureDc, 2, 2, RGB(0, 255, 0));
  restoreCanvas(window);
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 2, 2), original);
}

// After the refusal, picturePath stays on the first file. When later.bmp becomes readable at 101
// by 67, each clear must still reload first.bmp at width 300 and restore its pattern pixel.
TEST_F(Canvas, ARefusedPictureLeavesWhatTheClearCommandsRestore) {
  const std::u16string first = file("first.bmp", patternBmp(300, 200));
  backend->chooserAnswers = {first, goodNdx};
  ASSERT_TRUE(loadMapPicture(window));
  // Refused now; readable, and of another size, by the time the clears run.
  backend->chooserAnswers = {file("later.bmp", "not a picture yet")};
  EXPECT_FALSE(loadMapPicture(window));
  EXPECT_EQ(std::u16string(mapCanvas.picturePath), first);
  ASSERT_TRUE(folder.write("later.bmp", patternBmp(101, 67)));
  for (void (*clear)(HWND) : {viewClear, viewTrackClear, viewAutologClear}) {
    SetPixel(mapCanvas.pictureDc, 150, 100, RGB(0, 255, 0));
    clear(window);
    EXPECT_EQ(mapCanvas.pictureBitmap->width, 300);
    EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 150, 100), pattern(150, 100));
  }
  EXPECT_EQ(std::u16string(mapCanvas.picturePath), first);
}

// The file is rewritten at a new size after it loads, and restoreCanvas picks up the new 101-pixel
// width, so it reads the file rather than a copy made at load time.
TEST_F(Canvas, ClrLoadsAPictureFileThatChangedSinceItsLoadAfresh) {
  backend->chooserAnswers = {file("changing.bmp", patternBmp(300, 200)), goodNdx};
  ASSERT_TRUE(loadMapPicture(window));
  ASSERT_TRUE(folder.write("changing.bmp", patternBmp(101, 67)));
  SetPixel(mapCanvas.pictureDc, 50, 50, RGB(0, 255, 0));
  restoreCanvas(window);
  EXPECT_EQ(mapCanvas.pictureBitmap->width, 101);
  EXPECT_EQ(GetPixel(mapCanvas.pictureDc, 50, 50), pattern(50, 50));
}

TEST_F(Canvas, FileExistsOnlyForFilesThatOpen) {
  EXPECT_TRUE(fileExists(fixture("bmp_24bit.bmp").c_str()));
  EXPECT_FALSE(fileExists(u"/nonexistent/file.bmp"));
}

}  // namespace
