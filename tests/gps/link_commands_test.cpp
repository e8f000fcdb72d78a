// The port commands, the status strip's view of the link, and the NMEA window's log.
#include <gtest/gtest.h>

#include "core/command_ids.h"
#include "core/program_state.h"
#include "gps/gps_status.h"
#include "gps/nmea_window.h"
#include "gps/serial_port.h"
#include "gps_test_support.h"

using namespace gpstest;

namespace {

// Port 8 is in the table as a replay of a missing file, so it is known but fails to open. The port
// that startOnScriptPort opened is closed and running cleared, so each test begins with no port
// and the link stopped.
class LinkCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    startOnScriptPort({{8, "replay:/no/such/file"}});
    releasePort();
    serialLink.running = 0;
  }
  void TearDown() override { releasePort(); }
};

TEST_F(LinkCommands, ChoosingThePortThatIsHeldOpensItAgain) {
  openPort(nullptr, scriptPort);
  HANDLE first = serialLink.port;
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // Opening the port the link already holds must succeed again and still describe it as COM7
  // script.
  openPort(nullptr, scriptPort);
  ASSERT_NE(serialLink.port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(portTableDescribe(serialLink.port), "COM7 script");

  serialLink.running = 1;
  // A failed open leaves INVALID_HANDLE_VALUE in place of the held port but does not touch
  // running.
  openPort(nullptr, 8);  // in the table but cannot be opened
  EXPECT_EQ(serialLink.port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(serialLink.running, 1);
  openPort(nullptr, 3);  // not in the table
  EXPECT_EQ(serialLink.port, INVALID_HANDLE_VALUE);
  openPort(nullptr, scriptPort);  // the failed opens let go of it
  EXPECT_NE(serialLink.port, INVALID_HANDLE_VALUE);
}

// Go with no port still sets running and keeps forceNmea pending, because nothing can be sent; a
// receive step then returns 0.
TEST_F(LinkCommands, GoWithoutAPortKeepsRunningAndKeepsForce) {
  serialLink.forceNmea = 1;
  startGps(nullptr);
  EXPECT_EQ(serialLink.running, 1);
  EXPECT_EQ(serialLink.forceNmea, 1);
  EXPECT_EQ(gpsReceiveStep(), 0);  // reading fails quietly

  openPort(nullptr, scriptPort);
  // closePort sets the handle to nullptr, not INVALID_HANDLE_VALUE, and stops the link.
  closePort(nullptr);  // "OFF"
  EXPECT_EQ(serialLink.port, nullptr);
  EXPECT_EQ(serialLink.running, 0);
  startGps(nullptr);
  EXPECT_EQ(serialLink.forceNmea, 1);
}

// startGps applies the baud rate and frame format to the port, which GetCommState reads back. It
// also sends the pending force request and clears it.
TEST_F(LinkCommands, GoAppliesTheSettingsAndForceGoesOutOnce) {
  openPort(nullptr, scriptPort);
  setBaudRate(38400);
  selectFrameFormat(IDM_7E1);
  forceNmeaWarnings(nullptr);
  EXPECT_EQ(serialLink.forceNmea, 1);
  startGps(nullptr);
  DCB dcb = {};
  ASSERT_TRUE(GetCommState(serialLink.port, &dcb));
  EXPECT_EQ(dcb.BaudRate, 38400u);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(serialLink.forceNmea, 0);
}

// Stop clears running and the fix but keeps the port open and leaves the last checksum result as
// it was.
TEST_F(LinkCommands, StopKeepsThePortAndDropsTheFix) {
  openPort(nullptr, scriptPort);
  startGps(nullptr);
  step(line("GPGGA,123519,4807.0380,N,01131.0000,E,1"));
  ASSERT_EQ(gpsFix.hasFix, 1);
  stopGps(nullptr);
  EXPECT_EQ(serialLink.running, 0);
  EXPECT_EQ(gpsFix.hasFix, 0);
  EXPECT_NE(portTableDescribe(serialLink.port), "");
  EXPECT_EQ(nmeaReceiver.checksumOk, 1);
}

TEST_F(LinkCommands, StatusStripShowsPortSettingsRunningAndFix) {
  // Before any command the status shows no port, 4800 baud 8N1, stopped.
  GpsStatus status = currentGpsStatus();
  EXPECT_EQ(status.port, "");
  EXPECT_EQ(status.settings, "4800 8N1");
  EXPECT_FALSE(status.running);

  openPort(nullptr, scriptPort);
  setBaudRate(115200);
  selectFrameFormat(IDM_8O1);
  startGps(nullptr);
  step(line("GPGGA,123519,4807.0380,N,01131.0000,E,1"));
  status = currentGpsStatus();
  EXPECT_EQ(status.port, "COM7 script");
  EXPECT_EQ(status.settings, "115200 8O1");
  EXPECT_TRUE(status.running);
  EXPECT_TRUE(status.hasFix);
}

// open() sends WM_INITDIALOG, which appends the last sentence and a space to nmeaLog. command()
// sends a button id, and log() copies the log up to its terminator.
class NmeaWindow : public ::testing::Test {
 protected:
  void SetUp() override { nmeaLog[0] = 0; }
  static void open() { nmeaOutputProc(nullptr, WM_INITDIALOG, 0, 0); }
  static INT_PTR command(int id) { return nmeaOutputProc(nullptr, WM_COMMAND, WPARAM(id), 0); }
  static std::u16string log() { return nmeaLog; }
};

TEST_F(NmeaWindow, CollectsOneSentencePerOpening) {
  resetProgramState();
  open();
  // After resetProgramState the last sentence text reads "no data available"; an empty one adds
  // only the space.
  EXPECT_EQ(log(), u"no data available ");
  nmeaReceiver.lastSentenceText[0] = 0;  // a step that failed its checksum
  open();
  EXPECT_EQ(log(), u"no data available  ");
  std::u16string sentence = u"$GPGGA,1*4B";
  // end() + 1 copies the terminator too.
  std::copy(sentence.begin(), sentence.end() + 1, nmeaReceiver.lastSentenceText);
  open();
  EXPECT_EQ(log(), u"no data available  $GPGGA,1*4B ");
}

TEST_F(NmeaWindow, CancelKeepsTheLogAndClearEmptiesIt) {
  resetProgramState();
  open();
  EXPECT_EQ(command(IDCANCEL), TRUE);
  EXPECT_EQ(log(), u"no data available ");
  EXPECT_EQ(command(IDC_NMEA_CLEAR), FALSE);  // stays open
  EXPECT_EQ(log(), u"");
  EXPECT_EQ(command(IDOK), TRUE);
}

TEST_F(NmeaWindow, AppendsUntilTheLogHolds30000Units) {
  resetProgramState();
  // With 29999 units of text the log is not yet full, so the 18 units of "no data available " are
  // appended, running past 30000.
  std::fill(nmeaLog, nmeaLog + 29999, u'x');
  nmeaLog[29999] = 0;
  EXPECT_EQ(nmeaOutputProc(nullptr, WM_INITDIALOG, 0, 0), TRUE);
  EXPECT_EQ(log().size(), 29999u + 18u);

  // Cutting the log at exactly 30000 units makes the next opening append nothing and return FALSE.
  nmeaLog[30000] = 0;
  EXPECT_EQ(nmeaOutputProc(nullptr, WM_INITDIALOG, 0, 0), FALSE);  // "Buffer full, Clear!"
  EXPECT_EQ(log().size(), 30000u);

  // The largest possible entry still fits the room.
  std::fill(nmeaLog, nmeaLog + 29999, u'x');
  nmeaLog[29999] = 0;
  // A 99-unit sentence plus its space brings the log to 30098 units, and the log must hold these
  // and the terminator.
  std::fill(nmeaReceiver.lastSentenceText, nmeaReceiver.lastSentenceText + 99, u'y');
  nmeaReceiver.lastSentenceText[99] = 0;
  open();
  EXPECT_EQ(log().size(), 29999u + 100u);
}

}  // namespace
