/*
 * Paints the map view into a 320 x 240 test window and reads pixels back, both from the screen and
 * from the picture's own canvas. The tests cover the black bands, the zoom stretch, the centre
 * marker, inversion, the track and autolog marks burnt into the canvas, and the task and command
 * bars. Every picture is the pattern BMP, whose pixel colour encodes its own coordinates, so an
 * expected screen pixel is written as pattern(x, y) of the source pixel it should show. The window
 * is made once for the suite, program state is reset before each test, and loadPicture must run
 * before any test that needs a map.
 */
#include "map/view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/gps_fix.h"
#include "core/map_calibration.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/canvas.h"
#include "map/panning.h"
#include "tests/support/pattern.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_files.h"

namespace {

constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = 0;
constexpr COLORREF kWhite = RGB(255, 255, 255);

class View : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = testWindow();
    ASSERT_NE(window, nullptr);
  }

  void SetUp() override { resetProgramState(); }

  // Writes the pattern BMP to the scratch folder, points mapCanvas.picturePath at it and reloads
  // the canvas through restoreCanvas. The ASSERTs stop a test whose file can't be written or whose
  // reload gives no bitmap.
  void loadPicture(int w, int h) {
    const std::string name = "pattern-" + std::to_string(w) + "x" + std::to_string(h) + ".bmp";
    ASSERT_TRUE(folder.write(name, patternBmp(w, h)));
    std::u16string wide = folder.path16(name);
    // copy writes no terminator, so the next line adds the zero that ends the path.
    wide.copy(mapCanvas.picturePath, wide.size());
    mapCanvas.picturePath[wide.size()] = 0;
    // The loaded flag is set back on only after the reload has produced a bitmap.
    mapCanvas.mapLoaded = 0;
    restoreCanvas(window);  // the plain reload of the picture file
    ASSERT_NE(mapCanvas.pictureBitmap, nullptr);
    mapCanvas.mapLoaded = 1;
  }

  // Reads what paintView last drew in the window; canvas below reads the picture bitmap itself,
  // which is where track and autolog marks land.
  static COLORREF screen(int x, int y) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
  }
  static COLORREF canvas(int x, int y) { return GetPixel(mapCanvas.pictureDc, x, y); }

  static HWND window;
  ScratchFolder folder{"view"};
};
HWND View::window = nullptr;

TEST_F(View, WithoutAMapTheWholeScreenWhiteAndTheRedMarker) {
  mapCanvas.mapLoaded = 0;
  HDC dc = GetDC(window);
  // The screen is filled black first, so any white read back afterwards was painted by paintView
  // and was not left over from an earlier frame.
  BitBlt(dc, 0, 0, 320, 240, nullptr, 0, 0, BLACKNESS);
  ReleaseDC(window, dc);
  paintView(window);
  for (auto [x, y] : {std::pair{0, 0}, {239, 239}, {240, 0}, {319, 239}}) EXPECT_EQ(screen(x, y), kWhite);
  // Without a fix the marker is red; its run on row 117 covers columns 157 to 162 but not 156.
  for (int x : {157, 162}) EXPECT_EQ(screen(x, 117), kRed);
  EXPECT_NE(screen(156, 117), kRed);
}

TEST_F(View, BlackBandsAndTheStretchAroundTheCentre) {
  loadPicture(1500, 1000);
  struct Probe {
    int x, y;
    COLORREF want;
  };
  struct Case {
    const char* name;
    float zoom;
    int32_t cx, cy;
    std::vector<Probe> probes;
  } cases[] = {
      {"centre 0,0: the corner at the screen centre",
       1.0f,
       0,
       0,
       {{0, 0, kBlack},
        {159, 239, kBlack},
        {319, 119, kBlack},
        {163, 123, pattern(3, 3)},
        {319, 239, pattern(159, 119)},
        {160, 115, kBlack}}},
      {"zoom 0.5 centred on 100,50: source at 20,-10, a band 20 rows high",
       0.5f,
       100,
       50,
       {{0, 19, kBlack},
        {319, 19, kBlack},
        {0, 20, pattern(20, 0)},
        {101, 33, pattern(70, 6)},
        {319, 239, pattern(179, 109)}}},
      {"centre 151,794 on 1500 x 1000: source at -9,674, 9 columns of band",
       1.0f,
       151,
       794,
       {{8, 100, kBlack},
        {9, 100, pattern(0, 774)},
        {319, 239, pattern(310, 913)},
        {100, 0, pattern(91, 674)}}},
      {"zoom 2 at the far corner: bands right and below",
       2.0f,
       1500,
       1000,
       {{0, 0, pattern(1181, 761)}, {155, 115, pattern(1491, 991)}, {160, 50, kBlack}, {50, 120, kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At zoom 0.5 the screen shows 160 x 120 picture pixels, each doubled. So centre 100,50 starts
    // the source at 20,-10, and its 10 rows above the picture become 20 black rows on screen;
    // screen 101,33 maps to source 70,6.
    viewState.zoom = c.zoom;
    viewState.centerX = c.cx;
    viewState.centerY = c.cy;
    paintView(window);
    for (const Probe& p : c.probes) EXPECT_EQ(screen(p.x, p.y), p.want) << p.x << "," << p.y;
  }
  // Painting at any zoom leaves the picture size unchanged and no clear pending.
  EXPECT_EQ(mapCanvas.pictureWidth, 1500);
  EXPECT_EQ(mapCanvas.pictureHeight, 1000);
  EXPECT_EQ(viewState.clearPending, 0);
}

TEST_F(View, InvertKeepsTheMarkerGreen) {
  loadPicture(1500, 1000);
  viewState.centerX = 500;
  viewState.centerY = 400;
  gpsFix.hasFix = 1;
  viewInvert(window);
  paintView(window);
  // With inversion on, the marker under a fix stays plain green while picture pixels are inverted:
  // screen 10,10 shows source 350,290 as the inverse of its pattern colour.
  EXPECT_EQ(screen(160, 120), kGreen);
  EXPECT_EQ(screen(10, 10), ~pattern(350, 290) & 0x00FFFFFF);
  // With the small cursor and no fix, only 159,119 to 160,120 are red; 161,121 already shows
  // inverted picture.
  viewState.smallCursor = 1;
  gpsFix.hasFix = 0;
  paintView(window);
  EXPECT_EQ(screen(159, 119), kRed);
  EXPECT_EQ(screen(160, 120), kRed);
  EXPECT_EQ(screen(161, 121), ~pattern(501, 401) & 0x00FFFFFF);
}

TEST_F(View, TheTrackBurnsTheMarkerIntoTheCanvasUntilClr) {
  struct Case {
    const char* name;
    int invert;
    COLORREF burnt;
  } cases[] = {{"normal", 0, kGreen}, {"inverted: the inverse colour, shown green", 1, RGB(255, 0, 255)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadPicture(1500, 1000);
    viewState.invert = c.invert;
    viewState.centerX = 500;
    viewState.centerY = 500;
    gpsFix.hasFix = 1;
    viewTrackOn(window);
    paintView(window);
    // The track writes the marker into the canvas itself: the centre and the pixel three up and
    // left of it take the burnt colour, while 503,503 does not. In inverted mode the burnt colour
    // is magenta, which the inverted display shows as green.
    EXPECT_EQ(canvas(500, 500), c.burnt);
    EXPECT_EQ(canvas(497, 497), c.burnt);
    EXPECT_EQ(canvas(503, 503), pattern(503, 503));
    EXPECT_EQ(canvas(450, 490), pattern(450, 490));  // the rest goes back unchanged

    HBITMAP before = mapCanvas.pictureBitmap;
    // viewClear reloads the file into the same bitmap and turns the track off, so the next paint
    // leaves the pattern as it is.
    viewClear(window);
    EXPECT_EQ(mapCanvas.pictureBitmap, before);  // restored in place: no second canvas
    EXPECT_EQ(viewState.trackOn, 0);
    EXPECT_EQ(canvas(500, 500), pattern(500, 500));
    paintView(window);
    EXPECT_EQ(canvas(500, 500), pattern(500, 500));  // no track, no new mark
  }
}

TEST_F(View, AutologDisplayDrawsTheLoggedPointsIntoTheCanvas) {
  loadPicture(1500, 1000);
  autologBuffer.latitudes[0] = 12.99f;
  autologBuffer.longitudes[0] = 80.24f;  // 605, 562
  autologBuffer.latitudes[1] = -80.0f;   // far off the canvas: clipped away
  autologBuffer.longitudes[1] = 10.0f;
  autologBuffer.count = 2;
  // The marks reach the canvas at the next paint, which also clears showAutologPending; the
  // full-size marker spans 602 to 607 on each axis around 605,562.
  viewAutologDisplay();
  paintView(window);
  EXPECT_EQ(viewState.showAutologPending, 0);
  EXPECT_EQ(canvas(602, 559), kGreen);
  EXPECT_EQ(canvas(607, 564), kGreen);
  EXPECT_EQ(canvas(608, 565), pattern(608, 565));

  // Reloading wipes the first marks, so the check at 606,563 sees the bare pattern; the small
  // marker covers only 604 to 605.
  restoreCanvas(window);
  viewState.smallCursor = 1;
  viewAutologDisplay();
  paintView(window);
  EXPECT_EQ(canvas(604, 561), kGreen);
  EXPECT_EQ(canvas(605, 562), kGreen);
  EXPECT_EQ(canvas(606, 563), pattern(606, 563));
}

TEST_F(View, TrackAndStylusHideAndShowTheBars) {
  loadPicture(1500, 1000);
  // A command bar is created only if shell state holds none, then shown, so that the first step
  // starts with it visible.
  if (!shellState.commandBar) shellState.commandBar = CommandBar_Create(shellState.instance, window, 1);
  ASSERT_NE(shellState.commandBar, nullptr);
  CommandBar_Show(shellState.commandBar, TRUE);
  // The steps depend on their order: each expectation is the state left by the previous action,
  // and viewClear, unlike viewTrackClear, brings back no bar.
  struct Step {
    const char* name;
    void (*action)(HWND);
    bool taskBar, commandBar;
    int trackOn;
  } steps[] = {
      {"track on hides both", viewTrackOn, false, false, 1},
      {"track off brings back the task bar only", viewTrackOff, true, false, 0},
      {"trk again", viewTrackOn, false, false, 1},
      {"clear too brings back the task bar only", viewTrackClear, true, false, 0},
      {"trk again", viewTrackOn, false, false, 1},
      {"clr touches no bar", viewClear, false, false, 0},
      {"trk again", viewTrackOn, false, false, 1},
      {"the stylus brings back both", [](HWND w) { onPenDown(w, 10, 10); }, true, true, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.action(window);
    EXPECT_EQ(taskBarShown(), s.taskBar);
    EXPECT_EQ(commandBarShown(), s.commandBar);
    EXPECT_EQ(viewState.trackOn, s.trackOn);
  }
}

// A reload from a path that can't be opened keeps the old bitmap and its pixels.
TEST_F(View, APictureThatFailsToReloadLeavesTheCanvas) {
  loadPicture(1500, 1000);
  HBITMAP before = mapCanvas.pictureBitmap;
  const char16_t gone[] = u"/nonexistent/gone.bmp";
  std::copy(std::begin(gone), std::end(gone), mapCanvas.picturePath);
  restoreCanvas(window);
  EXPECT_EQ(mapCanvas.pictureBitmap, before);
  EXPECT_EQ(canvas(10, 10), pattern(10, 10));
}

}  // namespace
