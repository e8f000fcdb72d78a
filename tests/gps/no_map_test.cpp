// Without a map nothing is painted, and nobody touches anything: the receive
// step's own timer keeps the fix, its hold, the word on a silent receiver and
// the NMEA window's sentence going. The whole program runs on a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/program_state.h"
#include "gps/nmea_window.h"
#include "gps_test_support.h"
#include "platform/backend.h"
#include "platform/script/script.h"
#include "platform/script/transcript.h"
#include "resources/resources.h"

using namespace gpstest;

namespace {

// What the script looks at: the fix, the strip's notice, the NMEA window's log.
std::string noMapState() {
  return "hasFix=" + std::to_string(gpsFix.hasFix) + " notice=\"" + programStatus().notice + "\" nmea=\"" +
         narrow(nmeaLog) + "\"";
}

std::vector<std::string> runProgram(const std::string& text) {
  resetProgramState();
  portTableConfigure({{0, "script"}});
  Script script;
  std::string error;
  EXPECT_TRUE(parseScript(text, "no-map.kscript", ".", script, error)) << error;
  const std::string path = ::testing::TempDir() + "no_map_" + std::to_string(getpid()) + ".txt";
  EXPECT_TRUE(transcriptOpen(path, error)) << error;
  setDumpProvider(noMapState);
  platformStartWithBackend(makeScriptBackend(std::move(script), 320, 240));
  WCHAR noCommandLine[] = u"";
  EXPECT_EQ(appMain(&kestraResources, nullptr, noCommandLine, SW_SHOW), 0);
  platformStop();
  transcriptClose();
  setDumpProvider(nullptr);
  releasePort();
  serialLink.port = nullptr;
  std::vector<std::string> dumps;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("dump ", 0) == 0) dumps.push_back(line.substr(5));
  std::remove(path.c_str());
  return dumps;
}

TEST(NoMap, TheReceiveTimerKeepsTheFixTheStripAndTheNmeaWindowGoing) {
  const std::string gga = sentence("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
  const std::string rmc = sentence("GPRMC,123520,A,4807.040,N,01131.000,E,022.4,084.4,230394,003.1,W");
  // Go at 0 ms of the headless clock; each idle pass is 100 ms.
  const std::string script =
      "command 40139\ncommand 40027\n"
      "port 0 read \"" +
      gga +
      "\\r\\n\"\nidle 1\n"
      "answer dialog 107 press 1\ncommand 40039\ndump\n"
      "port 0 read \"" +
      rmc +
      "\\r\\n\"\nidle 1\n"
      "answer dialog 107 press 1\ncommand 40039\ndump\n"
      "idle 28\ndump\n"  // 2.9 s after the fix
      "idle 1\ndump\n"   // 3 s
      "idle 20\ndump\n"  // 4.9 s after the last byte
      "idle 1\ndump\n";  // 5 s
  const std::vector<std::string> expected = {
      "hasFix=1 notice=\"\" nmea=\"" + gga + " \"",
      "hasFix=1 notice=\"\" nmea=\"" + gga + " " + rmc + " \"",
      "hasFix=1 notice=\"\" nmea=\"" + gga + " " + rmc + " \"",
      "hasFix=0 notice=\"\" nmea=\"" + gga + " " + rmc + " \"",
      "hasFix=0 notice=\"\" nmea=\"" + gga + " " + rmc + " \"",
      "hasFix=0 notice=\"no data from COM0\" nmea=\"" + gga + " " + rmc + " \"",
  };
  EXPECT_EQ(runProgram(script), expected);
}

}  // namespace
