// The GPS in the real window: the demo's replayed drive followed for half a
// minute, and a receiver that sends nothing said in the status strip.
#include <QElapsedTimer>
#include <algorithm>

#include "core/command_ids.h"
#include "core/program_state.h"
#include "core/serial_link.h"
#include "gps/gps_status.h"
#include "gps/nmea_receiver.h"
#include "platform/port_table.h"
#include "platform/raster_internal.h"
#include "platform/script/script_ports.h"
#include "qt_program.h"
#include "tests/support/test_files.h"

namespace {

// Adds a GPS status provider to the program fixture; teardown closes any serial handle still held
// in serialLink, then resets program state before stopping the window.
class QtGpsTest : public QtWindowTest {
 protected:
  void SetUp() override {
    QtWindowTest::SetUp();
    setStatusProvider(currentGpsStatus);
  }
  void TearDown() override {
    if (serialLink.port != nullptr && serialLink.port != INVALID_HANDLE_VALUE) CloseHandle(serialLink.port);
    resetProgramState();
    QtWindowTest::TearDown();
  }
};

TEST_F(QtGpsTest, TheDemoDriveIsFollowedForHalfAMinute) {
  const std::string demo = std::string(KESTRA_SOURCE_DIR) + "/demo";
  // Port 0 replays the demo's recorded route file as its incoming data.
  portTableConfigure({{0, "replay:" + demo + "/route.nmea"}});
  ASSERT_TRUE(startQtWindow(320, 240, demo + "/start.kscript"));
  QElapsedTimer clock, sinceMove;
  POINT centre = {};
  qint64 longestStill = 0;
  bool fixLost = false;
  Driver driver(40000);
  driver
      .when(
          "the first fix of the drive at 19200 baud",
          [] { return serialLink.running == 1 && serialLink.baudRate == 19200 && gpsFix.hasFix == 1; },
          [&] {
            clock.start();
            sinceMove.start();
            centre = {viewState.centerX, viewState.centerY};
          })
      .when(
          "30 s of driving",
          [&] {
            // Each check compares the map centre with the last one seen; on a move, restart()
            // returns how long the centre had stood still and starts a new interval.
            if (viewState.centerX != centre.x || viewState.centerY != centre.y) {
              longestStill = std::max(longestStill, sinceMove.restart());
              centre = {viewState.centerX, viewState.centerY};
            }
            // Sticky: one check without a fix is enough to fail the test.
            fixLost = fixLost || gpsFix.hasFix != 1;
            return clock.elapsed() >= 30000;
          },
          [&] {
            // The still interval in progress at the end is counted too.
            longestStill = std::max(longestStill, sinceMove.elapsed());
            trigger(IDM_EXIT);
          });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
  // The centre never stood still for more than 2 s while the drive was followed.
  EXPECT_LE(longestStill, 2000) << "ms without the centre moving";
  EXPECT_FALSE(fixLost);
}

TEST_F(QtGpsTest, ASilentReceiverIsSaidInTheStatusStripUntilDataComes) {
  // Port 1 is fed by the test through scriptPortQueueRead, so the receiver stays silent until
  // bytes are queued.
  portTableConfigure({{1, "script"}});
  // Receive steps ride on the paints of a shown map.
  std::string folder = scratchFolder("silent");
  // A blank 400 by 300 picture with a 0 to 1 degree calibration gives the start-up script a map to
  // load.
  HBITMAP picture = CreateBitmap(400, 300, 1, 32, nullptr);
  ASSERT_TRUE(writeBitmapPng(picture, folder + "/map.png"));
  DeleteObject(picture);
  writeFile(folder + "/map.ndx", "0,300,0.000000,0.000000,400,0,1.000000,1.000000");
  writeFile(folder + "/start.kscript",
            "answer chooser map.png\nanswer chooser map.ndx\ncommand 40040\ncommand 40038\ncommand 40027\n");
  ASSERT_TRUE(startQtWindow(320, 240, folder + "/start.kscript"));
  auto stripSays = [](const char* text) {
    return statusStrip()->isVisible() &&
           qtBackend()->window()->statusStrip()->text().contains(QString::fromUtf8(text));
  };
  Driver driver(8000);
  driver
      .when(
          "the GPS running, both bars hidden",
          [] {
            // Waits until the start-up script has finished, the GPS is running and the strip is
            // hidden.
            return serialLink.running == 1 && !statusStrip()->isVisible() && !qtBackend()->scriptRunning();
          },
          [] {})
      .when(
          "5 s without a byte", [&] { return stripSays("no data from COM1"); },
          [] { scriptPortQueueRead(1, "$GP"); })
      .when(
          "data again", [] { return !statusStrip()->isVisible(); }, [] { trigger(IDM_EXIT); });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
}

// With no map nothing is painted; the receive step's own timer wakes the
// window: a fix comes with nobody touching anything, and lets go 3 s later.
TEST_F(QtGpsTest, WithNoMapTheTimerReadsTheReceiver) {
  portTableConfigure({{1, "script"}});
  std::string folder = scratchFolder("nomap");
  writeFile(folder + "/start.kscript", "command 40038\ncommand 40027\n");
  ASSERT_TRUE(startQtWindow(320, 240, folder + "/start.kscript"));
  QElapsedTimer sinceFix;
  qint64 held = 0;
  Driver driver(8000);
  driver
      .when(
          "the GPS running with no map",
          [] { return serialLink.running == 1 && !qtBackend()->scriptRunning() && mapCanvas.mapLoaded == 0; },
          [] { scriptPortQueueRead(1, "$GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"); })
      .when(
          "the fix", [] { return gpsFix.hasFix == 1; }, [&] { sinceFix.start(); })
      .when(
          "the fix let go", [] { return gpsFix.hasFix == 0; },
          [&] {
            held = sinceFix.elapsed();
            trigger(IDM_EXIT);
          });
  driver.start();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(driver.done()) << driver.pending();
  // The fix has to be held for about 3 s; 2800 ms leaves 200 ms for timer slack.
  EXPECT_GE(held, 2800);
}

}  // namespace
