// The receive step feeds the recordings: every byte read to the NMEA log,
// every fix, on the map or off it, to the track, dated by the receiver's RMC,
// with a new segment after "Go".
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fix_detail.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "gps/serial_port.h"
#include "gps_test_support.h"
#include "logs/recording.h"
#include "map/calibration.h"
#include "tests/support/gpx_check.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using namespace gpstest;

namespace {

class RecordingChain : public ::testing::Test {
 protected:
  // XDG_DATA_HOME is pointed at a fresh scratch folder before the state is reset and the script
  // port started, so the track and the NMEA log this test reads afterwards are written under data
  // + "/kestra/".
  void SetUp() override {
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    resetProgramState();
    startOnScriptPort();
  }
  // The port and recordings are released before XDG_DATA_HOME goes back to the build's test-data
  // folder, so nothing written after this test lands in its scratch folder.
  void TearDown() override {
    releasePort();
    resetRecordings();
    setenv("XDG_DATA_HOME", KESTRA_BINARY_DIR "/test-data", 1);
  }
  ScratchFolder folder{"chain"};
  const std::string data{folder.fresh("data")};
};

TEST_F(RecordingChain, BytesToTheLogAndFixesOnAndOffTheMapToTheTrack) {
  setNmeaRecording(true);
  // The map covers 0 to 1 degrees; the second fix lies off it.
  ASSERT_TRUE(applyCalibrationText("0,100,0.0,0.0,100,0,1.0,1.0"));
  // On a 100 by 100 picture of the 0 to 1 degree map, the first position at 0°30' N, 0°30' E lies
  // half way across, which is why the view centre is expected at 50.
  mapCanvas.pictureWidth = mapCanvas.pictureHeight = 100;
  // The first block ends part way into a GGA sentence and the second block completes it, so one
  // sentence arrives over two reads; the log must still hold exactly the bytes sent. The RMC date
  // 010524 dates every point 2024-05-01.
  const std::string blocks[] = {
      line("GPRMC,120000,A,0030.0000,N,00030.0000,E,0.0,0.0,010524,,") + "$GPGGA,1200",
      "00,0030.0000,N,00030.0000,E,1,08,0.9,10.0,M,0.0,M,,*41\r\n",
      line("GPGGA,120001,4807.03812,N,01131.00004,W,2,11,0.8,545.4,M,46.9,M,,"),
      line("GPGGA,120002,0030.0000,N,00030.0000,E,0,00,,,M,,M,,"),  // no fix
      line("GPGGA,120003,0031.0000,N,00030.0000,E,1,08,0.9,10.0,M,0.0,M,,"),
  };
  std::string sent;
  for (const std::string& block : blocks) {
    step(block);
    sent += block;
    // True only after the 120001 block, the position at 48°N 11°W off the map, has been read and
    // before the 120002 block.
    if (sent.find("120001") != std::string::npos && sent.find("120002") == std::string::npos) {
      EXPECT_EQ(viewState.centerY, 50) << "the fix off the map leaves the view where it was";
    }
  }
  // This is the "Go" that the segment count below expects: the point at 120004 goes into a second
  // segment.
  startGps(nullptr);
  step(line("GPGGA,120004,0031.0000,N,00030.0000,E,1,08,0.9,10.0,M,0.0,M,,"));
  finishRecordings();

  // The track file name is built from the RMC date 010524 and time 120000 of the first sentence.
  const std::string track = data + "/kestra/tracks/2024-05-01_120000.gpx";
  EXPECT_EQ(gpxProblems(track), "");
  // 4807.03812 N is 48 + 7.03812/60 = 48.1173020. The off-map point is still recorded, and the
  // 120002 line with quality 0 adds no point.
  EXPECT_EQ(gpxPoints(track),
            (std::vector<std::string>{
                "<trkpt lat=\"0.500000\" lon=\"0.500000\"><ele>10.0</ele><time>2024-05-01T12:00:00Z</time>"
                "<sat>8</sat><hdop>0.9</hdop></trkpt>",
                "<trkpt lat=\"48.1173020\" lon=\"-11.5166673\"><ele>545.4</ele>"
                "<time>2024-05-01T12:00:01Z</time><sat>11</sat><hdop>0.8</hdop></trkpt>",
                "<trkpt lat=\"0.516667\" lon=\"0.500000\"><ele>10.0</ele><time>2024-05-01T12:00:03Z</time>"
                "<sat>8</sat><hdop>0.9</hdop></trkpt>",
                "<trkpt lat=\"0.516667\" lon=\"0.500000\"><ele>10.0</ele><time>2024-05-01T12:00:04Z</time>"
                "<sat>8</sat><hdop>0.9</hdop></trkpt>",
            }));
  EXPECT_EQ(gpxSegments(track), 2) << "Go began a new segment";

  std::vector<fs::path> logs;
  // One NMEA log covers the whole run, before and after Go, so its text is every block sent plus
  // the last line.
  for (const auto& entry : fs::directory_iterator(data + "/kestra/nmea")) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(readFile(logs[0].string()),
            sent + line("GPGGA,120004,0031.0000,N,00030.0000,E,1,08,0.9,10.0,M,0.0,M,,"));
}

}  // namespace
