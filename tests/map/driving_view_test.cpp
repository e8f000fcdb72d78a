// The driving view: course up against the north-up screen turned here
// independently, the steering of the turn, panning and the north arrow in
// course up, the track's mark, and the night palette.
#include "map/driving_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "map/calibration.h"
#include "map/panning.h"
#include "map/view.h"
#include "tests/support/pattern.h"
#include "tests/support/test_backend.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr COLORREF kGreen = RGB(0, 255, 0);

class DrivingViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window = testWindow(); }
  void SetUp() override {
    resetProgramState();
    testBackend();
  }

  // A canvas of `width` x `height` whose pixels come from `colour`.
  template <class Colour>
  static void makeCanvas(int width, int height, Colour colour) {
    std::vector<COLORREF> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = colour(x, y);
    mapCanvas.pictureBitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
    mapCanvas.pictureWidth = width;
    mapCanvas.pictureHeight = height;
    mapCanvas.mapLoaded = 1;
  }

  static std::vector<COLORREF> grabScreen() {
    std::vector<COLORREF> out;
    HDC dc = GetDC(window);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return out;
  }
  static std::vector<COLORREF> grabCanvas() {
    std::vector<COLORREF> out;
    for (int y = 0; y < mapCanvas.pictureHeight; ++y)
      for (int x = 0; x < mapCanvas.pictureWidth; ++x) out.push_back(GetPixel(mapCanvas.pictureDc, x, y));
    return out;
  }

  static void courseUpAt(float angle) {
    drivingView.orientation = Orientation::CourseUp;
    drivingView.mapAngle = angle;
  }

  static HWND window;
};
HWND DrivingViewTest::window = nullptr;

int channel(COLORREF c, int k) { return int((c >> (8 * k)) & 0xFF); }

// Bilinear between the pixel centres of a screen grab.
double sample(const std::vector<COLORREF>& screen, double x, double y, int k) {
  const double fx = x - 0.5, fy = y - 0.5;
  const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  const double ax = fx - ix, ay = fy - iy;
  auto at = [&](int px, int py) { return double(channel(screen[size_t(py) * 320 + size_t(px)], k)); };
  return at(ix, iy) * (1 - ax) * (1 - ay) + at(ix + 1, iy) * ax * (1 - ay) + at(ix, iy + 1) * (1 - ax) * ay +
         at(ix + 1, iy + 1) * ax * ay;
}

bool near(double x, double y, double cx, double cy, double reach) {
  return std::fabs(x - cx) < reach && std::fabs(y - cy) < reach;
}

}  // namespace

// The north-up screen shows canvas (600, 600) at (160, 120); course up puts it
// at (160, 160), a third of the height above the bottom, and each pixel there
// shows what the north-up screen shows at the point turned back about it.
TEST_F(DrivingViewTest, CourseUpIsTheNorthUpScreenTurnedAboutThePosition) {
  // Smooth and lopsided: red grows east, green south, blue along a diagonal.
  makeCanvas(1200, 1200,
             [](int x, int y) { return RGB(x * 200 / 1200, y * 200 / 1200, 40 + (2 * x + y) / 24); });
  viewState.centerX = viewState.centerY = 600;
  gpsFix.hasFix = 1;
  paintView(window);
  const std::vector<COLORREF> north = grabScreen();
  // Within this many levels of the turned north-up screen: the turned copy
  // blends with 7-bit weights and places its corners to the nearest pixel.
  constexpr int stated = 4;
  for (float angle : {0.0f, 90.0f, 180.0f, 225.0f}) {
    SCOPED_TRACE(angle);
    courseUpAt(angle);
    paintView(window);
    EXPECT_EQ(drivingView.mapAngle, angle);  // no course known: it keeps its angle
    const std::vector<COLORREF> turned = grabScreen();
    const double a = angle * pi / 180.0;
    int compared = 0, worst = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        if (near(x + 0.5, y + 0.5, 160, 160, 5) || near(x + 0.5, y + 0.5, 296, 54, 20)) continue;
        const double ex = x + 0.5 - 160, ey = y + 0.5 - 160;
        const double nx = 160 + ex * std::cos(a) - ey * std::sin(a),
                     ny = 120 + ex * std::sin(a) + ey * std::cos(a);
        if (nx < 1 || ny < 1 || nx > 319 || ny > 239 || near(nx, ny, 160, 120, 5)) continue;
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, std::abs(channel(turned[size_t(y) * 320 + size_t(x)], k) -
                                           int(std::lround(sample(north, nx, ny, k)))));
        ++compared;
      }
    EXPECT_LE(worst, stated);
    EXPECT_GT(compared, 25000);
    // The green marker, centred a third of the height above the bottom.
    for (auto [x, y] : {std::pair{157, 157}, {162, 162}})
      EXPECT_EQ(turned[size_t(y) * 320 + size_t(x)], kGreen);
    EXPECT_NE(turned[156 * 320 + 160], kGreen);
    EXPECT_EQ(markerAnchor().y, 160);
  }
}

// Beyond the picture's edge the turned screen is black, inverted or not, and
// a paint leaves nothing of the one before there.
TEST_F(DrivingViewTest, WhereThePictureEndsTheTurnedScreenIsBlack) {
  makeCanvas(400, 300, [](int, int) { return RGB(200, 120, 40); });
  viewState.centerX = 20;  // the west edge 20 pixels from the position
  viewState.centerY = 150;
  courseUpAt(90.0f);  // east up: the west edge runs across the screen 20 pixels below the marker
  for (int invert : {0, 1}) {
    SCOPED_TRACE(invert);
    viewState.invert = invert;
    HDC dc = GetDC(window);
    BitBlt(dc, 0, 0, 320, 240, nullptr, 0, 0, WHITENESS);
    ReleaseDC(window, dc);
    paintView(window);
    const std::vector<COLORREF> screen = grabScreen();
    EXPECT_EQ(screen[200 * 320 + 100], RGB(0, 0, 0));
    EXPECT_EQ(screen[239 * 320 + 319], RGB(0, 0, 0));
    EXPECT_EQ(screen[100 * 320 + 100], invert ? RGB(55, 135, 215) : RGB(200, 120, 40));
  }
}

// Whatever draws over the map finds its canvas points where the paint put
// them, and a tap's screen point on the canvas pixel it shows.
TEST_F(DrivingViewTest, CanvasAndScreenPointsMeetWhereThePaintPutsThem) {
  makeCanvas(1500, 1000, pattern);
  viewState.centerX = 700;
  viewState.centerY = 450;
  struct Case {
    const char* name;
    Orientation orientation;
    float angle, zoom;
  } cases[] = {
      {"north up", Orientation::NorthUp, 0.0f, 1.0f},
      {"north up, x2", Orientation::NorthUp, 0.0f, 0.5f},
      {"north up, x1/2", Orientation::NorthUp, 0.0f, 2.0f},
      {"course up at 90", Orientation::CourseUp, 90.0f, 1.0f},
      {"course up at 270, x2", Orientation::CourseUp, 270.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drivingView.orientation = c.orientation;
    drivingView.mapAngle = c.angle;
    viewState.zoom = c.zoom;
    paintView(window);
    const std::vector<COLORREF> screen = grabScreen();
    const ScreenPosition anchor = canvasToScreen(700, 450);
    EXPECT_NEAR(anchor.x, markerAnchor().x, 1.0);
    EXPECT_NEAR(anchor.y, markerAnchor().y, 1.0);
    for (auto [cx, cy] : {std::pair{680, 430}, {730, 470}, {705, 415}}) {
      const ScreenPosition s = canvasToScreen(cx + 0.5, cy + 0.5);
      ASSERT_TRUE(s.x >= 0 && s.y >= 0 && s.x < 320 && s.y < 240);
      // Shrunk, a screen pixel is the average of its canvas box: one level off.
      const COLORREF shown = screen[size_t(s.y) * 320 + size_t(s.x)];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channel(shown, k), channel(pattern(cx, cy), k), c.zoom > 1.0f ? 1 : 0) << cx << "," << cy;
      const ScreenPosition back = screenToCanvas(s.x, s.y);
      EXPECT_NEAR(back.x, cx + 0.5, 1e-6);
      EXPECT_NEAR(back.y, cy + 0.5, 1e-6);
    }
  }
}

// The receiver's course at one sentence a second, each second ten paints.
// What other parts draw over the view (navigation's waypoints) lands where
// the turn puts its canvas point, upright, and goes dim by night with the rest.
TEST_F(DrivingViewTest, DrawingsOverTheViewTurnWithItAndDimByNight) {
  makeCanvas(1500, 1000, [](int, int) { return RGB(0, 0, 0); });
  viewState.centerX = 700;
  viewState.centerY = 450;
  setViewOverlay([](HDC screen) {
    const ScreenPosition at = canvasToScreen(760.5, 450.5);  // 60 canvas pixels east of the position
    SetPixel(screen, int(at.x), int(at.y), RGB(255, 0, 255));
  });
  struct Case {
    const char* name;
    float angle;
    int night;
    int x, y;
    COLORREF seen;
  } cases[] = {
      {"north up", 0.0f, 0, 220, 120, RGB(255, 0, 255)},
      {"course up at 90: east is up", 90.0f, 0, 160, 99, RGB(255, 0, 255)},
      {"course up at 180: east is left", 180.0f, 0, 99, 159, RGB(255, 0, 255)},
      {"by night", 90.0f, 1, 160, 99, RGB(nightColours().red[255], 0, nightColours().blue[255])},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drivingView.orientation = c.angle == 0.0f ? Orientation::NorthUp : Orientation::CourseUp;
    drivingView.mapAngle = c.angle;
    drivingView.night = c.night;
    paintView(window);
    EXPECT_EQ(grabScreen()[size_t(c.y) * 320 + size_t(c.x)], c.seen);
  }
  setViewOverlay(nullptr);
}

TEST_F(DrivingViewTest, TheMapTurnsWithTheFilteredCourseOnlyWhenMovingAndTheShortWay) {
  ASSERT_TRUE(applyCalibrationText("0,1000,0,0,1000,0,1,1"));  // square pixels at the equator
  struct Sentence {
    float speedKmh, course;
  };
  auto wander = [](float speedKmh, int n) {
    std::vector<Sentence> s;
    for (int i = 0; i < n; ++i) s.push_back({speedKmh, float((i * 137) % 360)});
    return s;
  };
  auto steady = [](float course, int n) { return std::vector<Sentence>(size_t(n), Sentence{50.0f, course}); };
  auto join = [](std::vector<Sentence> a, const std::vector<Sentence>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<Sentence> noisy;
  for (int i = 0; i < 30; ++i) noisy.push_back({50.0f, i % 2 ? 100.0f : 80.0f});
  struct Case {
    const char* name;
    std::vector<Sentence> sentences;
    float lastLow, lastHigh;  // where the angle ends
    int settled;              // from this second on every angle lies in [low, high] (wrapping)
    float low, high;
  } cases[] = {
      {"standing still with a wandering course", wander(2.5f, 20), 0, 0, 0, 0, 0},
      {"stopping keeps the last angle", join(steady(90, 10), wander(1.0f, 20)), 89.5f, 90.5f, 5, 89.5f,
       90.5f},
      {"350 to 10 turns the short way", join(steady(350, 10), steady(10, 10)), 8.0f, 10.5f, 1, 349.0f, 10.5f},
      {"10 to 350 turns the short way", join(steady(10, 10), steady(350, 10)), 349.5f, 352.0f, 1, 349.5f,
       10.5f},
      {"a noisy course moves it less than the noise", noisy, 83.0f, 97.0f, 5, 83.0f, 97.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drivingView = DrivingView{};
    drivingView.orientation = Orientation::CourseUp;
    DWORD now = 5000;
    float previous = 0.0f;
    turnView(now);
    for (size_t second = 0; second < c.sentences.size(); ++second) {
      offerCourse(c.sentences[second].speedKmh, c.sentences[second].course, now);
      for (int paint = 0; paint < 10; ++paint) {
        now += 100;
        turnView(now);
        const float angle = drivingView.mapAngle;
        // Never faster than 60 degrees a second.
        const float step = std::fabs(std::remainder(angle - previous, 360.0f));
        EXPECT_LE(step, 6.0001f) << second;
        previous = angle;
        if (int(second) >= c.settled) {
          const bool inside =
              c.low <= c.high ? angle >= c.low && angle <= c.high : angle >= c.low || angle <= c.high;
          EXPECT_TRUE(inside) << angle << " at " << second;
        }
      }
    }
    EXPECT_GE(drivingView.mapAngle, c.lastLow);
    EXPECT_LE(drivingView.mapAngle, c.lastHigh);
  }
}

TEST_F(DrivingViewTest, TheCourseIsTurnedToHowThePictureLies) {
  struct Case {
    const char* name;
    const char* calibration;
    float latitude, course;
    double onPicture;
  } cases[] = {
      {"north up", "0,1000,0,0,1000,0,1,1", 0.0f, 30.0f, 30.0},
      {"upside down", "0,0,0,0,1000,1000,1,1", 0.0f, 30.0f, 150.0},
      {"mirrored east to west", "1000,1000,0,0,0,0,1,1", 0.0f, 30.0f, 330.0},
      // A picture in plain degrees at 60 N is stretched twice east to west.
      {"degrees at 60 north", "0,1000,0,59.5,1000,0,1,60.5", 60.0f, 45.0f, 63.4349},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(applyCalibrationText(c.calibration));
    EXPECT_NEAR(courseOnPicture(c.latitude, 0.5f, c.course), c.onPicture, 0.05);
  }
}

TEST_F(DrivingViewTest, PanningInCourseUpMovesAlongTheScreensAxes) {
  mapCanvas.pictureWidth = 1500;
  mapCanvas.pictureHeight = 1000;
  struct Case {
    const char* name;
    float angle;
    int key;
    int32_t x, y, wantX, wantY;
  } cases[] = {
      // East up: the screen's right is south, its top is east.
      {"90, right", 90.0f, VK_RIGHT, 500, 500, 500, 530},
      {"90, up", 90.0f, VK_UP, 500, 500, 530, 500},
      {"90, left", 90.0f, VK_LEFT, 500, 500, 500, 470},
      {"180, right", 180.0f, VK_RIGHT, 500, 500, 470, 500},
      {"180, down", 180.0f, VK_DOWN, 500, 500, 500, 470},
      {"45, up", 45.0f, VK_UP, 500, 500, 521, 479},
      {"90, up held at the right edge", 90.0f, VK_UP, 1490, 500, 1500, 500},
      {"180, down held at the top", 180.0f, VK_DOWN, 500, 10, 500, 0},
      {"90, another key", 90.0f, 'A', 500, 500, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    courseUpAt(c.angle);
    viewState.centerX = c.x;
    viewState.centerY = c.y;
    viewState.trackOn = 1;
    onKeyDown(nullptr, c.key);
    EXPECT_EQ(viewState.centerX, c.wantX);
    EXPECT_EQ(viewState.centerY, c.wantY);
    EXPECT_EQ(viewState.trackOn, 0);
  }
  // A drag 12 pixels right moves the content right: with east up, 2 north.
  courseUpAt(90.0f);
  viewState.centerX = viewState.centerY = 500;
  onPenDown(nullptr, 100, 150);
  onPenMove(nullptr, 112, 150);
  EXPECT_EQ(viewState.centerX, 500);
  EXPECT_EQ(viewState.centerY, 498);
}

TEST_F(DrivingViewTest, ATapOnTheNorthArrowAloneReturnsToNorthUp) {
  const RECT box = northArrowBox();
  EXPECT_GT(box.left, 160);
  EXPECT_LT(box.bottom, 120);
  struct Case {
    const char* name;
    int x, y;
    Orientation after;
  } cases[] = {
      {"on the arrow", (box.left + box.right) / 2, (box.top + box.bottom) / 2, Orientation::NorthUp},
      {"its corner", box.left, box.top, Orientation::NorthUp},
      {"just left of it", box.left - 1, box.top, Orientation::CourseUp},
      {"elsewhere", 100, 200, Orientation::CourseUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    courseUpAt(120.0f);
    onPenDown(window, c.x, c.y);
    onPenUp(window, c.x, c.y);
    EXPECT_EQ(drivingView.orientation, c.after);
    EXPECT_EQ(drivingView.mapAngle, c.after == Orientation::NorthUp ? 0.0f : 120.0f);
  }
}

// Turned, the screen cannot go back into the canvas: the mark alone goes in,
// at the position, as large as the marker shows on the screen.
TEST_F(DrivingViewTest, TheTrackMarksTheCanvasAtThePositionWithoutTurningIt) {
  struct Case {
    const char* name;
    float zoom;
    int invert;
    int size;
    COLORREF mark;
  } cases[] = {
      {"x1", 1.0f, 0, 6, kGreen},
      {"x1/2: as the screen shows it", 2.0f, 0, 12, kGreen},
      {"inverted: the inverse colour", 1.0f, 1, 6, RGB(255, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetProgramState();
    makeCanvas(800, 600, pattern);
    const std::vector<COLORREF> before = grabCanvas();
    viewState.centerX = 400;
    viewState.centerY = 300;
    viewState.zoom = c.zoom;
    viewState.invert = c.invert;
    gpsFix.hasFix = 1;
    viewState.trackOn = 1;
    courseUpAt(33.0f);
    paintView(window);
    const std::vector<COLORREF> after = grabCanvas();
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const bool inMark =
            x >= 400 - c.size / 2 && x < 400 + c.size / 2 && y >= 300 - c.size / 2 && y < 300 + c.size / 2;
        const size_t i = size_t(y) * 800 + size_t(x);
        ASSERT_EQ(after[i], inMark ? c.mark : before[i]) << x << "," << y;
      }
  }
}

TEST_F(DrivingViewTest, NightDimsTheWholeScreenAndLeavesTheCanvas) {
  // The brightest a night screen gets, whatever the map and the marks.
  constexpr int stated = 160;
  struct Case {
    const char* name;
    int mapLoaded;
    Orientation orientation;
  } cases[] = {
      {"before a map", 0, Orientation::NorthUp},
      {"north up", 1, Orientation::NorthUp},
      {"course up", 1, Orientation::CourseUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetProgramState();
    makeCanvas(800, 600, [](int, int) { return RGB(255, 255, 255); });
    mapCanvas.mapLoaded = c.mapLoaded;
    const std::vector<COLORREF> before = grabCanvas();
    viewState.centerX = 400;
    viewState.centerY = 300;
    gpsFix.hasFix = 1;
    drivingView.orientation = c.orientation;
    paintView(window);
    int brightest = 0;
    for (COLORREF p : grabScreen())
      brightest = std::max({brightest, channel(p, 0), channel(p, 1), channel(p, 2)});
    EXPECT_EQ(brightest, 255);
    viewToggleNight(window);
    paintView(window);
    brightest = 0;
    for (COLORREF p : grabScreen())
      brightest = std::max({brightest, channel(p, 0), channel(p, 1), channel(p, 2)});
    EXPECT_LE(brightest, stated);
    EXPECT_GE(brightest, 100);  // dimmed, still readable
    EXPECT_TRUE(grabCanvas() == before);
  }
}

TEST_F(DrivingViewTest, CommandsSwitchOrientationNightAndUnits) {
  viewOrientation(window, Orientation::CourseUp);
  EXPECT_EQ(drivingView.orientation, Orientation::CourseUp);
  drivingView.mapAngle = 42.0f;
  viewToggleOrientation(window);
  EXPECT_EQ(drivingView.orientation, Orientation::NorthUp);
  EXPECT_EQ(drivingView.mapAngle, 0.0f);
  viewToggleNight(window);
  EXPECT_EQ(drivingView.night, 1);
  viewToggleNight(window);
  EXPECT_EQ(drivingView.night, 0);
  const UnitSystem cycle[] = {UnitSystem::Nautical, UnitSystem::Imperial, UnitSystem::Metric};
  for (UnitSystem next : cycle) {
    viewNextUnits();
    EXPECT_EQ(drivingView.units, next);
  }
  viewUnits(UnitSystem::Imperial);
  EXPECT_EQ(drivingView.units, UnitSystem::Imperial);
  resetProgramState();
  EXPECT_EQ(drivingView.orientation, Orientation::NorthUp);
  EXPECT_EQ(drivingView.units, UnitSystem::Metric);
}
