// The whole program recording the demo's replayed drive, killed with SIGKILL
// after a few hundred fixes: its track is valid GPX 1.1 that gpsbabel reads
// whole, holding every fix of the NMEA log it wrote beside it; that log,
// replayed through the replay port and through gpsd's gpsfake, gives the
// same track again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gps/gga_detail.h"
#include "gps/nmea_framing.h"
#include "logs/gpx_track.h"
#include "tests/support/gpx_check.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(KESTRA_SOURCE_DIR) / "demo";
const fs::path kProgram = fs::path(KESTRA_BINARY_DIR) / "kestra";

// The demo's map, the NMEA log on, COM0 at 115200 baud (so the drive plays
// fast), and Go; then on until stopped.
const char* const driveScript =
    "answer chooser home.bmp\nanswer chooser home.ndx\ncommand 40040\ncommand 40192\n"
    "command 40139\ncommand 40019\ncommand 40027\nidle 100000\n";

std::string only(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.path().extension() == extension) found.push_back(entry.path().string());
  return found.size() == 1 ? found.front() : "";
}

// The points a track would hold for the fixes of an NMEA log, as the
// program reads them.
std::vector<std::string> pointsOf(const std::string& log) {
  std::vector<std::string> points;
  ReceiverStatus status;
  FixDetail detail;
  // A fix before the first RMC takes the date of the fix after it.
  const size_t rmc = log.find("$GPRMC");
  if (rmc != std::string::npos) readRmcStatus(log.substr(rmc, log.find('\r', rmc) - rmc).c_str(), status);
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("$GP", 0) != 0 || !checksumPasses(line.c_str())) continue;
    if (sentenceHasType(line.c_str(), "RMC")) readRmcStatus(line.c_str(), status);
    if (!sentenceHasType(line.c_str(), "GGA")) continue;
    readGgaDetail(line.c_str(), status, SYSTEMTIME{}, detail);
    std::string point;
    if (appendGpxTrackPoint(detail, point)) points.push_back(point.substr(0, point.size() - 1));
  }
  return points;
}

int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

bool listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

class RecordedDrive : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"home.bmp", "home.ndx", "route.nmea"})
      fs::create_symlink(kDemo / name, work / name);
  }
  void TearDown() override {
    for (pid_t pid : std::vector<pid_t>(started)) killNow(pid);
  }

  // The program (or, with `program` set, another) in the work folder;
  // what it records goes to work/NAME.
  pid_t start(const std::string& name, std::vector<std::string> args, const std::string& script = "",
              const std::string& program = kProgram.string()) {
    if (!script.empty()) {
      EXPECT_TRUE(writeFile((work / (name + ".kscript")).string(), script));
      args.insert(args.end(),
                  {"--headless", "--script", name + ".kscript", "--transcript", name + ".transcript"});
    }
    args.insert(args.begin(), program);
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);  // a group of its own, so what it starts (gpsfake's gpsd) ends with it
      // A test run in the background ignores interrupts; gpsfake is stopped by one.
      signal(SIGINT, SIG_DFL);
      if (chdir(work.c_str()) != 0) _exit(126);
      setenv("XDG_DATA_HOME", (work / name).c_str(), 1);
      const int out = open((work / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid, pid);
    started.push_back(pid);
    return pid;
  }

  // The track under work/NAME once it holds `points` points, or "" after a minute.
  std::string waitForTrack(const std::string& name, size_t points) {
    for (int i = 0; i < 240; ++i) {
      const std::string track = only(work / name / "kestra" / "tracks", ".gpx");
      if (!track.empty() && gpxPoints(track).size() >= points) return track;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return "";
  }

  // True when it ended by itself within `seconds`.
  bool ended(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        std::erase(started, pid);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void killNow(pid_t pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
  }

  ScratchFolder scratch{"drive"};
  const fs::path work{scratch.path()};
  std::vector<pid_t> started;
};

TEST_F(RecordedDrive, AKilledRecordingIsWholeAndItsLogReplaysToTheSameTrack) {
  ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  const pid_t drive = start("drive", {"--com", "0=replay:route.nmea"}, driveScript);
  const std::string track = waitForTrack("drive", 200);
  ASSERT_FALSE(track.empty()) << readFile((work / "drive.out").string());
  killNow(drive);

  EXPECT_EQ(gpxProblems(track), "");
  const std::vector<std::string> points = gpxPoints(track);
  ASSERT_GE(points.size(), 200u);
  // gpsbabel reads every point.
  int status = 0;
  const std::string csv =
      commandOutput("gpsbabel -t -i gpx -f '" + track + "' -o unicsv,utc=0 -F - 2>&1", &status);
  EXPECT_EQ(status, 0) << csv;
  EXPECT_EQ(size_t(std::count(csv.begin(), csv.end(), '\n')), points.size() + 1) << csv.substr(0, 300);
  const size_t lat = points[0].find("lat=\"") + 5, lon = points[0].find("lon=\"") + 5;
  const std::string position = "," + points[0].substr(lat, points[0].find('"', lat) - lat) + "," +
                               points[0].substr(lon, points[0].find('"', lon) - lon) + ",";
  EXPECT_NE(csv.find("\n1" + position), std::string::npos) << position << csv.substr(0, 300);

  // The track holds the fixes of the log written beside it, up to the last
  // second before the kill (the track is written first).
  const std::string log = only(work / "drive" / "kestra" / "nmea", ".nmea");
  ASSERT_FALSE(log.empty());
  const std::vector<std::string> logged = pointsOf(readFile(log));
  const size_t common = std::min(points.size(), logged.size());
  EXPECT_TRUE(std::equal(points.begin(), points.begin() + ptrdiff_t(common), logged.begin()));
  EXPECT_LE(logged.size(), points.size() + 60) << "more than a second of fixes missing";

  // The log through the replay port: the same points again.
  const pid_t replay = start("replay", {"--com", "0=replay:" + log}, driveScript);
  const std::string replayed = waitForTrack("replay", points.size());
  ASSERT_FALSE(replayed.empty()) << readFile((work / "replay.out").string());
  killNow(replay);
  const std::vector<std::string> again = gpxPoints(replayed);
  EXPECT_TRUE(std::equal(points.begin(), points.end(), again.begin()));

  // The first fifty fixes of the log through gpsfake and gpsd.
  if (commandOutput("command -v gpsfake").empty()) GTEST_SKIP() << "gpsfake is not installed (gpsd-clients)";
  std::string shortLog;
  {
    std::istringstream lines(readFile(log));
    int fixes = 0;
    for (std::string line; fixes < 50 && std::getline(lines, line);) {
      shortLog += line + "\n";
      fixes += line.rfind("$GPGGA", 0) == 0;
    }
  }
  ASSERT_TRUE(writeFile((work / "short.nmea").string(), shortLog));
  const int port = freePort();
  const pid_t fake = start(
      "gpsfake", {"-1", "-n", "-q", "-c", "0.005", "-P", std::to_string(port), "short.nmea"}, "", "gpsfake");
  for (int i = 0; i < 100 && !listening(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const pid_t viaGpsd = start("gpsd", {"--com", "0=gpsd:127.0.0.1:" + std::to_string(port)},
                              "answer chooser home.bmp\nanswer chooser home.ndx\ncommand 40040\n"
                              "command 40139\ncommand 40027\nidle 100000\n");
  const std::string throughGpsd = waitForTrack("gpsd", 45);
  ASSERT_FALSE(throughGpsd.empty()) << readFile((work / "gpsfake.out").string());
  killNow(viaGpsd);
  // Interrupted, gpsfake stops its gpsd; it may then hang draining its
  // terminal, and is ended with its group.
  kill(fake, SIGINT);
  if (!ended(fake, 5)) killNow(fake);
  const std::vector<std::string> served = gpxPoints(throughGpsd);
  // Every point gpsd passed on is the recorded one, in order and none left out.
  const auto first = std::find(points.begin(), points.end(), served.front());
  ASSERT_NE(first, points.end());
  EXPECT_LE(first - points.begin(), 5) << "gpsd came in late";
  EXPECT_TRUE(std::equal(served.begin(), served.end(), first));
}

}  // namespace
