// The real window's own additions over the program's screen: the position
// ring and scale bar, resizing, wheel zoom, recentring and the bars' keys.
#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/command_ids.h"
#include "core/driving_view.h"
#include "gps/nmea_status.h"
#include "map/driving_view.h"
#include "map/view.h"
#include "platform/raster_internal.h"
#include "qt_program.h"

namespace {

// Pixels of the ring's band around (cx, cy), by default the screen centre,
// that are amber (the fix colour) and that are grey (no fix).
std::pair<int, int> ringColours(const QImage& grab, int cx = -1, int cy = -1) {
  // Only pixels between 11 and 13 pixels from the centre are counted, inside a 29 x 29 square
  // scanned around it.
  int amber = 0, grey = 0;
  // The comma expression sets cy only when cx is defaulted, so callers pass both coordinates or
  // neither.
  if (cx < 0) cx = grab.width() / 2, cy = grab.height() / 2;
  for (int y = cy - 14; y <= cy + 14; ++y)
    for (int x = cx - 14; x <= cx + 14; ++x) {
      double r = std::hypot(x - cx, y - cy);
      if (r < 11.0 || r > 13.0) continue;
      auto [red, green, blue] = rgbAt(grab, x, y);
      // Amber is strong red, middling green and little blue. Grey has all three channels within 12
      // of one another, with red from 121 to 199.
      if (red > 200 && green > 170 && green < 240 && blue < 60) ++amber;
      if (std::abs(red - green) < 12 && std::abs(green - blue) < 12 && red > 120 && red < 200) ++grey;
    }
  return {amber, grey};
}

// The delta is in eighths of a degree, so 120 is one notch. sendEvent delivers it at once, at
// (100, 100) on the map.
void wheel(int eighths) {
  QPointF at(100, 100);
  QWheelEvent event(at, mapView()->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(mapView(), &event);
}

// Metres across one canvas pixel of the test map (1 degree over 400 pixels) at latitude 1.
const double metresPerCanvasPixel = 111319.49 / 400.0 * std::cos(3.14159265358979323846 / 180.0);

}  // namespace

TEST_F(QtWindowTest, TheRingShowsTheFixTheScaleBarTheZoomAndOTogglesBoth) {
  std::string folder = mapFolder("overlay", "");
  ASSERT_TRUE(startQtWindow(800, 480, folder + "/start.kscript"));
  Driver driver;
  driver
      .when(
          "the map shown without a fix",
          [] {
            // The condition also waits for the overlay to report the map shown, so the first grab
            // is not taken before the overlay has drawn.
            return mapCanvas.mapLoaded == 1 && !qtBackend()->scriptRunning() && mapView()->overlay().mapShown;
          },
          [] {
            QImage grab = mapView()->grab().toImage();
            auto [amber, grey] = ringColours(grab);
            EXPECT_EQ(amber, 0);
            // Without a fix the ring is drawn grey only.
            EXPECT_GT(grey, 10);
            // The widest round length within 160 pixels: 20 km, 72 pixels at zoom 1.
            EXPECT_EQ(mapView()->scaleBar().label, QStringLiteral("20 km"));
            // 160 pixels cover about 160 x 278.26 = 44.5 km, so 50 km does not fit and 20 km is
            // the widest round length that does.
            EXPECT_EQ(mapView()->scaleBar().pixels, int(std::lround(20000.0 / metresPerCanvasPixel)));
            // The fix is set straight on the program's state; the next step waits for the overlay
            // and the marker to follow it.
            gpsFix.hasFix = 1;
          })
      .when(
          "the ring and the marker with the fix",
          [] {
            // (400, 240) is the centre of the 800 x 480 view, where the program's green marker
            // sits.
            return mapView()->overlay().hasFix &&
                   mapView()->grab().toImage().pixel(400, 240) == qRgb(0, 255, 0);
          },
          [] {
            QImage grab = mapView()->grab().toImage();
            auto [amber, grey] = ringColours(grab);
            EXPECT_GT(amber, 30);
            // The program's own marker stays as it drew it, green inside the ring.
            for (auto [x, y] : {std::pair{397, 237}, {402, 242}})
              EXPECT_EQ(rgbAt(grab, x, y), std::make_tuple(0, 255, 0)) << x << "," << y;
            // At zoom 1/2 a screen pixel covers two canvas pixels, about 556.5 m, so 160 pixels
            // reach 89 km. The bar becomes 50 km, at 50000 / 556.5, or about 90 pixels.
            trigger(IDM_ZOOM_HALF);
          })
      .when(
          "zoom 1/2", [] { return mapView()->scaleBar().label == QStringLiteral("50 km"); },
          [] {
            EXPECT_EQ(mapView()->scaleBar().pixels, int(std::lround(50000.0 / (2 * metresPerCanvasPixel))));
            // The o key hides the ring and the scale bar together; the step after also checks that
            // it leaves trackOn at 0.
            press(mapView(), Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
          })
      .when(
          "the overlay off", [] { return !mapView()->overlayShown(); },
          [] {
            QImage grab = mapView()->grab().toImage();
            EXPECT_EQ(ringColours(grab).first, 0);
            EXPECT_EQ(mapView()->scaleBar().pixels, 0);
            EXPECT_EQ(viewState.trackOn, 0);
            trigger(IDM_EXIT);
          });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

TEST_F(QtWindowTest, AResizedWindowIsTheNewScreenAndIsPaintedAllOver) {
  std::string folder = mapFolder("resize", "");
  ASSERT_TRUE(startQtWindow(800, 480, folder + "/start.kscript"));
  // The map's colour, reused for the pixels checked after the resize.
  const std::tuple<int, int, int> mapGreen{40, 160, 90};
  Driver driver;
  driver
      .when(
          "the map shown at 800 x 480",
          [] { return mapCanvas.mapLoaded == 1 && !qtBackend()->scriptRunning(); },
          [] {
            // The picture's top-left corner sits at the centre (no fix yet, centre 0, 0).
            QImage grab = mapView()->grab().toImage();
            // The bottom-right of the 800 x 480 view lies inside the picture, whose top-left
            // corner sits at the centre.
            EXPECT_EQ(rgbAt(grab, 790, 470), std::make_tuple(40, 160, 90));
            // The window will not go below 320 x 240, which the resize to 100 x 100 below relies
            // on.
            EXPECT_EQ(qtBackend()->window()->minimumSize(), QSize(320, 240));
            qtBackend()->window()->resize(1024, 600);
          })
      .when(
          "the new size painted",
          [] {
            // Waits for all three: the program's screen size, its framebuffer and a repaint at the
            // new size.
            return viewState.screenWidth == 1024 && screenFramebuffer()->width == 1024 &&
                   mapView()->grab().toImage().pixel(900, 590) == qRgb(40, 160, 90);
          },
          [&] {
            EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
            EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
            EXPECT_EQ(viewState.screenHeight, 600);
            QImage grab = mapView()->grab().toImage();
            ASSERT_EQ(grab.size(), QSize(1024, 600));
            // Black left and top of the picture, the picture from the centre on.
            EXPECT_EQ(rgbAt(grab, 5, 5), std::make_tuple(0, 0, 0));
            EXPECT_EQ(rgbAt(grab, 560, 340), mapGreen);
            EXPECT_EQ(rgbAt(grab, 910, 598), mapGreen);
            EXPECT_EQ(rgbAt(grab, 1020, 300), std::make_tuple(0, 0, 0));
            EXPECT_EQ(statusStrip()->geometry().bottom(), 599);
            // The stylus reaches the whole new area, not only the first one.
            send(mapView(), QEvent::MouseButtonPress, {1000, 590});
            send(mapView(), QEvent::MouseButtonRelease, {1000, 590});
            // The resize to 100 x 100 is held at the 320 x 240 minimum, as the next step checks.
            qtBackend()->window()->resize(100, 100);
          })
      .when(
          "never smaller than 320 x 240", [] { return viewState.screenWidth != 1024; },
          [] {
            EXPECT_EQ(viewState.screenWidth, 320);
            EXPECT_EQ(viewState.screenHeight, 240);
            EXPECT_EQ(viewState.penDownX, 1000);
            EXPECT_EQ(viewState.penDownY, 590);
            // F11 switches to full screen, and the next press switches back to the window.
            press(mapView(), Qt::Key_F11);
          })
      .when(
          "full screen with F11",
          [] {
            QSize screen = QGuiApplication::primaryScreen()->geometry().size();
            return viewState.screenWidth == screen.width() && viewState.screenHeight == screen.height();
          },
          [] {
            EXPECT_TRUE(qtBackend()->window()->isFullScreen());
            press(mapView(), Qt::Key_F11);
          })
      .when(
          "back to the window with F11", [] { return viewState.screenWidth == 320; },
          [] {
            EXPECT_FALSE(qtBackend()->window()->isFullScreen());
            // Leaving full screen brings back the 320 x 240 window the run had before.
            EXPECT_EQ(qtBackend()->window()->size(), QSize(320, 240));
            EXPECT_EQ(viewState.trackOn, 0);
            // A second round checks that the window size is still remembered after a return from
            // full screen.
            press(mapView(), Qt::Key_F11);
          })
      .when(
          "full screen again with the next F11",
          [] { return viewState.screenWidth == QGuiApplication::primaryScreen()->geometry().width(); },
          [] {
            EXPECT_TRUE(qtBackend()->window()->isFullScreen());
            press(mapView(), Qt::Key_F11);
          })
      .when(
          "and back to the same window", [] { return viewState.screenWidth == 320; },
          [] {
            EXPECT_EQ(qtBackend()->window()->size(), QSize(320, 240));
            trigger(IDM_EXIT);
          });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

TEST_F(QtWindowTest, TheWheelStepsTheZoomHomeRecentresAndF10AndAltBringTheBarsBack) {
  std::string folder = mapFolder("navigate", "");
  ASSERT_TRUE(startQtWindow(640, 480, folder + "/start.kscript"));
  Driver driver;
  driver
      .when(
          "the map shown", [] { return mapCanvas.mapLoaded == 1 && !qtBackend()->scriptRunning(); },
          [] {
            // Each notch in halves the zoom, 1 to 0.5 to 0.25, and the third notch changes
            // nothing.
            wheel(120);
            wheel(120);
            wheel(120);  // no step past a quarter
          })
      .when(
          "zoomed in twice", [] { return viewState.zoom == 0.25f; },
          [] {
            // The two half notches add up to one step, from 0.25 to 0.5, and the full notches go
            // on to 1 and then 2.
            wheel(-60);
            wheel(-60);  // two half notches of a touchpad are one step
            wheel(-120);
            wheel(-120);
          })
      .when(
          "zoomed out three steps", [] { return viewState.zoom == 2.0f; },
          [] {
            // The first notch reaches 4, and the second is held there.
            wheel(-120);
            wheel(-120);
          })
      .when(
          "never past 4", [] { return viewState.zoom == 4.0f; },
          [] {
            // A fix at the picture's middle, then panning away from it.
            std::u16string text = u"12h00m00s, 00deg30.0000min N, 000deg30.0000min E. ";
            // Copies the text together with its terminating null into the fix text.
            std::copy(text.begin(), text.end() + 1, gpsFix.fixText);
            // Half a degree on a map of 1 degree over 400 pixels; the next step waits for the
            // centre to move from (30, 40) to (200, 150).
            gpsFix.latitude = 0.5f;
            gpsFix.longitude = 0.5f;
            viewState.centerX = 30;
            viewState.centerY = 40;
            press(mapView(), Qt::Key_Home);
          })
      .when(
          "back on the fix", [] { return viewState.centerX == 200 && viewState.centerY == 150; },
          [] { trigger(IDM_TBAR_OFF); })
      .when(
          "both bars hidden", [] { return !menuBar()->isVisible() && !statusStrip()->isVisible(); },
          [] { press(mapView(), Qt::Key_F10); })
      .when(
          "both bars back with F10", [] { return menuBar()->isVisible() && statusStrip()->isVisible(); },
          [] { trigger(IDM_TBAR_OFF); })
      .when(
          "hidden again", [] { return !menuBar()->isVisible() && !statusStrip()->isVisible(); },
          [] {
            // Alt pressed and released with no key between brings the bars back; the release goes
            // out separately, with no modifier.
            press(mapView(), Qt::Key_Alt, Qt::AltModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
            QCoreApplication::sendEvent(mapView(), &release);
          })
      .when(
          "both bars back with Alt", [] { return menuBar()->isVisible() && statusStrip()->isVisible(); },
          [] { trigger(IDM_EXIT); });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

TEST_F(QtWindowTest, MessageBoxesAreWideEnoughForTheirCaptionAndSitOverTheWindow) {
  ASSERT_TRUE(startQtWindow(800, 480));
  Driver driver;
  driver.when("the start-up warning", boxShown, [] {
    QMessageBox* box = qtBackend()->openMessageBox();
    // The width is measured against the title-bar font, with at least 100 pixels over the
    // caption's advance.
    QFontMetrics metrics(QApplication::font("QWorkspaceTitleBar"));
    EXPECT_GE(box->width(), metrics.horizontalAdvance(box->windowTitle()) + 100);
    QPoint boxCentre = box->frameGeometry().center();
    QPoint windowCentre = qtBackend()->window()->frameGeometry().center();
    // The box's frame centre must lie within 4 pixels, counted along both axes together, of the
    // window's.
    EXPECT_LE((boxCentre - windowCentre).manhattanLength(), 4);
    clickOk(box);
    trigger(IDM_EXIT);
  });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

namespace {

int amberAround(const QImage& grab, int cx, int cy) { return ringColours(grab, cx, cy).first; }

// The largest red, green or blue value over the whole image, used to tell day from night.
int brightestChannel(const QImage& image) {
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      auto [red, green, blue] = rgbAt(image, x, y);
      most = std::max({most, red, green, blue});
    }
  return most;
}

}  // namespace

// A picture red on its west half and blue on its east: turned to 180 the
// screen's left shows the east.
TEST_F(QtWindowTest, CourseUpNightAndUnitsInTheRealWindow) {
  std::string folder = scratchFolder("driving");
  // Columns 0 to 199 of each row are red and 200 to 399 are blue, giving the west and east halves.
  HBITMAP picture = CreateBitmap(400, 300, 1, 32, nullptr);
  for (int i = 0; i < 400 * 300; ++i)
    picture->pixels[size_t(i)] = i % 400 < 200 ? RGB(200, 40, 40) : RGB(40, 40, 200);
  ASSERT_TRUE(writeBitmapPng(picture, folder + "/map.png"));
  DeleteObject(picture);
  ASSERT_TRUE(writeFile(folder + "/map.ndx", "0,300,0.000000,0.000000,400,0,1.000000,1.000000"));
  ASSERT_TRUE(writeFile(folder + "/start.kscript",
                        "answer chooser map.png\nanswer chooser map.ndx\ncommand 40040\n"));
  ASSERT_TRUE(startQtWindow(800, 480, folder + "/start.kscript"));
  // The brightest channel anywhere in the window by night: map, marks, menu bar and strip.
  static constexpr int nightLevel = 176;
  // A longer timeout than the default 10 s, for the turn, night mode and the unit change.
  Driver driver(15000);
  driver
      .when(
          "the map shown", [] { return mapCanvas.mapLoaded == 1 && !qtBackend()->scriptRunning(); },
          [] {
            // A fix at the picture's middle, (200, 150), with a speed of 30 km/h and a course of
            // 180, is offered before c switches to course up.
            gpsFix.hasFix = 1;
            viewState.centerX = 200;
            viewState.centerY = 150;
            receiverStatus.speedKmh = 30.0f;
            receiverStatus.course = 180.0f;
            offerCourse(30.0f, 180.0f, GetTickCount());
            press(mapView(), Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
          })
      .when(
          "turned to 180",
          [] {
            // The arrow straight up: the course shown as 0 (or 360).
            const double shown = mapView()->overlay().course;
            // Course 0 and course 360 both count as straight up: a course shown as 359.8 gives
            // min(359.8, 0.2) = 0.2.
            return drivingView.mapAngle == 180.0f && std::min(shown, 360.0 - shown) < 0.5;
          },
          [] {
            QImage grab = mapView()->grab().toImage();
            EXPECT_EQ(drivingView.orientation, Orientation::CourseUp);
            // Turned 180 degrees, the screen's left at x 300 shows the blue east and its right at
            // x 500 the red west.
            EXPECT_EQ(rgbAt(grab, 300, 320), std::make_tuple(40, 40, 200));
            EXPECT_EQ(rgbAt(grab, 500, 320), std::make_tuple(200, 40, 40));
            // The ring around the marker a third of the height above the
            // bottom, its arrow straight up: the course is where the map turned.
            EXPECT_EQ(rgbAt(grab, 400, 320), std::make_tuple(0, 255, 0));
            EXPECT_GT(amberAround(grab, 400, 320), 30);
            EXPECT_EQ(amberAround(grab, 400, 240), 0);
            // (400, 300) lies 20 pixels above the marker, outside the 11 to 13 pixel band, and
            // must be amber.
            auto [red, green, blue] = rgbAt(grab, 400, 300);
            EXPECT_TRUE(red > 200 && green > 170 && blue < 60) << red << "," << green << "," << blue;
            // By day something in the window is brighter than 220.
            EXPECT_GT(brightestChannel(qtBackend()->window()->grab().toImage()), 220);
            press(mapView(), Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
          })
      .when(
          "night", [] { return mapView()->overlay().night && drivingView.night == 1; },
          [] {
            EXPECT_TRUE(menuBar()->isVisible());
            EXPECT_TRUE(statusStrip()->isVisible());
            // By night nothing in the whole window, bars included, may pass the night level.
            EXPECT_LE(brightestChannel(qtBackend()->window()->grab().toImage()), nightLevel);
            EXPECT_EQ(viewState.trackOn, 0);
            // One press of u takes the strip to knots: 30 km/h is 16.2 kn, shown as 16.
            press(mapView(), Qt::Key_U, Qt::NoModifier, QStringLiteral("u"));
          })
      .when(
          "knots on the strip",
          [] { return qobject_cast<QLabel*>(statusStrip())->text().contains(QStringLiteral("16 kn")); },
          [] {
            // The click lands at the centre of the north arrow's box, found by integer halving.
            const RECT box = northArrowBox();
            send(mapView(), QEvent::MouseButtonPress,
                 {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
            send(mapView(), QEvent::MouseButtonRelease,
                 {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
          })
      .when(
          "north up again from the arrow",
          [] {
            // Back to north up, the marker returns to the centre row, 480 / 2 = 240.
            return drivingView.orientation == Orientation::NorthUp && mapView()->overlay().markerY == 240;
          },
          [] {
            // Still by night: the dim ring around the middle.
            QImage grab = mapView()->grab().toImage();
            EXPECT_EQ(amberAround(grab, 400, 240), 0);
            EXPECT_LE(brightestChannel(grab), nightLevel);
            // IDM_NIGHT switches night mode back off.
            trigger(IDM_NIGHT);
          })
      .when(
          "by day again", [] { return !mapView()->overlay().night; },
          [] {
            EXPECT_GT(brightestChannel(qtBackend()->window()->grab().toImage()), 220);
            trigger(IDM_EXIT);
          });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
  // receiverStatus is the program's shared state and was changed above, so it is reset before
  // later tests run.
  receiverStatus = ReceiverStatus{};
}
