// A start-up script in the real window, and the pace of idle paints once a
// map is shown.
#include <QElapsedTimer>

#include "core/command_ids.h"
#include "platform/raster_internal.h"
#include "qt_program.h"

namespace {

// Counts presents over two successive windows of about a second, starting only once the script has
// loaded the map, so paints made while the script runs are never counted.
TEST_F(QtWindowTest, IdlePaintsWithAMapComeNoFasterThanTheDisplayAndRestWhileNothingChanges) {
  std::string folder = mapFolder("pacing", "");
  ASSERT_TRUE(startQtWindow(320, 240, folder + "/start.kscript"));
  // The refresh rate is read once, before the loop runs, and sets the upper bound for the first
  // window.
  const double rate = qtBackend()->refreshRate();
  long first = 0;
  QElapsedTimer clock;
  // Returns the presents since the last mark and moves the mark to now, so each window counts only
  // its own paints; with first at 40 and presents at 100 it returns 60 and first becomes 100.
  auto paintsSinceFirst = [&] {
    long paints = qtBackend()->presents() - first;
    first = qtBackend()->presents();
    return paints;
  };
  Driver driver;
  driver
      .when(
          "the map loaded by the script",
          [] { return mapCanvas.mapLoaded == 1 && !qtBackend()->scriptRunning(); },
          [&] {
            // The baseline is taken at the moment the map is ready, so only paints made after that
            // count toward the first window.
            first = qtBackend()->presents();
            clock.start();
          })
      .when(
          "one second", [&] { return clock.elapsed() >= 1000; },
          [&] {
            // restart() returns the elapsed time and starts the clock again, so the second window
            // begins exactly where this one ends. Since ticks come every 5 ms, seconds is often a
            // little over 1; at 60 Hz over 1.005 s the bound is long(60.3) + 3 = 63.
            double seconds = clock.restart() / 1000.0;
            long paints = paintsSinceFirst();
            // The new map keeps being painted, but never faster than the display.
            EXPECT_LE(paints, long(rate * seconds) + 3) << "over " << seconds << " s at " << rate << " Hz";
            // A floor as well as a ceiling, so a view that stopped painting altogether also fails.
            EXPECT_GE(paints, 5);
          })
      .when(
          "another second of a still map", [&] { return clock.elapsed() >= 1000; },
          [&] {
            // elapsed() rather than restart(), since no window follows this one.
            double seconds = clock.elapsed() / 1000.0;
            long paints = paintsSinceFirst();
            // With the GPS stopped and nothing changing, paints go on at a resting pace.
            EXPECT_LE(paints, long(10 * seconds) + 3) << "over " << seconds << " s";
            // Even at rest the paints must not stop entirely.
            EXPECT_GE(paints, 3);
            trigger(IDM_EXIT);
          });
  // Starting the driver only arms its timer; its steps run inside runProgram's event processing.
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

// The transcript records, in order, every box and chooser the run opened and how each ended,
// whether the script or the user answered it.
TEST_F(QtWindowTest, AStartUpScriptAnswersWhatItCanAndLeavesTheRestToTheUser) {
  // The first About box has its answer; the second has none and opens.
  std::string folder =
      mapFolder("script", "answer dialog 103 press 1\ncommand 40003\nidle 3\ncommand 40003\n");
  std::string transcript = folder + "/transcript.txt";
  ASSERT_TRUE(startQtWindow(320, 240, folder + "/start.kscript", transcript));
  // Looks the box up by class and title each time; before the box exists this yields null, so the
  // ready check tests for null before asking about visibility.
  auto aboutWidget = [] { return qtBackend()->dialogWidget(FindWindowW(u"Dialog", u"About kestra2")); };
  Driver driver;
  driver
      .when(
          "the unanswered About box shown to the user",
          [&] { return aboutWidget() && aboutWidget()->isVisible(); },
          [&] {
            // The warning and both choosers appear in the expected transcript ahead of the first
            // About box, so none of them is left open here.
            EXPECT_FALSE(qtBackend()->openMessageBox()) << "the script answers the start-up warning";
            EXPECT_EQ(mapCanvas.mapLoaded, 1);
            auto* ok = aboutWidget()->findChild<QPushButton*>(QStringLiteral("captionOk"));
            ASSERT_NE(ok, nullptr);
            // Clicking captionOk ends the user's box with 1, which is the second "dialog 103 end
            // 1" in the transcript.
            ok->click();
          })
      .when(
          "the script done", [] { return !qtBackend()->scriptRunning(); }, [] { trigger(IDM_STP); })
      .when("a box for the user after the script", boxShown,
            [] {
              EXPECT_EQ(qtBackend()->openMessageBox()->text(), QStringLiteral("Stopping GPS"));
              clickOk(qtBackend()->openMessageBox());
            })
      .when(
          "the box answered", [] { return !qtBackend()->openMessageBox(); }, [] { trigger(IDM_EXIT); });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
  // The transcript is read only after the platform has stopped.
  stopQtWindow();
  std::string expected =
      "msgbox \"Warning!\" \"Do not operate this program while driving!\"\n"
      "chooser \"Open File\" "
      "\"(*.bmp)|*.bmp|(*.png)|*.png|(*.jpg)|*.jpg|(*.tif)|*.tif|(*.tiff)|*.tiff|(*.kap)|*.kap|(*.mbtiles)|*.mbtiles|(*.gpkg)|*.gpkg|(*.vrt)|*.vrt\" -> map.png\n"
      "chooser \"Open File\" \"(*.ndx)|*.ndx|(*.txt)|*.txt|(*.map)|*.map\" -> map.ndx\n"
      "dialog 103 open\n"
      "dialog 103 end 1\n"
      "dialog 103 open\n"
      "dialog 103 end 1\n"
      "msgbox \"Message\" \"Stopping GPS\"\n";
  EXPECT_EQ(readFile(transcript), expected);
}

// "forty" is not a number, so the script cannot be parsed and the start is refused.
TEST_F(QtWindowTest, AScriptThatCannotBeReadStopsTheStart) {
  std::string folder = scratchFolder("badscript");
  EXPECT_TRUE(writeFile(folder + "/bad.kscript", "command forty\n"));
  // Stderr is captured only around the start, so the message checked is the one naming the file
  // and its first line.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(startQtWindow(320, 240, folder + "/bad.kscript"));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("bad.kscript:1"), std::string::npos) << said;
}

}  // namespace
