// The bundled demo, run headless as ./kestra.sh runs it: the map loads, the
// replayed drive moves the view along the road, the autolog fills, and the
// screen shows the green fix marker in the middle of the map.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/demo/screenshots.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(KESTRA_SOURCE_DIR) / "demo";
const fs::path kProgram = fs::path(KESTRA_BINARY_DIR) / "kestra";
constexpr int kShots = 40;

std::map<std::string, std::string> parseDump(const std::string& line) {
  std::map<std::string, std::string> values;
  std::istringstream words(line.substr(5));
  std::string word;
  while (words >> word) {
    size_t eq = word.find('=');
    if (eq != std::string::npos) values[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return values;
}

class DemoDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"home.bmp", "home.ndx", "route.nmea"})
      fs::create_symlink(kDemo / name, work / name);
  }
  ScratchFolder scratch{"demo"};
  const fs::path work{scratch.path()};
};

TEST_F(DemoDrive, MapFollowsTheReplayedDrive) {
  ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  // The demo's own start script, then Go again at 115200 baud so a few
  // minutes of the drive take seconds.
  std::string script = readFile((kDemo / "start.kscript").string());
  ASSERT_FALSE(script.empty());
  script += "command 40019\ncommand 40027\n";
  for (int i = 0; i < 4; ++i) script += "idle 250\ndump\n";
  for (int i = 0; i < kShots; ++i) script += "idle 3\nscreenshot shot" + std::to_string(i) + ".png\n";
  script += "dump\n";
  ASSERT_TRUE(writeFile((work / "drive.kscript").string(), script));

  std::string command = "cd '" + work.string() + "' && '" + kProgram.string() +
                        "' --headless --screen 320x240 --com 0=replay:route.nmea --script drive.kscript"
                        " --transcript transcript.txt 2> stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile((work / "stderr.txt").string());

  std::string transcript = readFile((work / "transcript.txt").string());
  std::vector<std::map<std::string, std::string>> dumps;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("dump ", 0) == 0) dumps.push_back(parseDump(line));
  ASSERT_EQ(dumps.size(), 5u) << transcript;

  // The map is the demo picture, and the replay gives fixes on it.
  for (const auto& d : dumps) {
    EXPECT_EQ(d.at("mapLoaded"), "1");
    EXPECT_EQ(d.at("pictureWidth"), "2000");
    EXPECT_EQ(d.at("running"), "1");
  }
  // The drive leaves Port Kestra (picture 360, 1060) eastwards along the
  // main road: the centre stays near the road and moves east.
  int previousX = 0;
  for (const auto& d : dumps) {
    int x = std::stoi(d.at("centerX")), y = std::stoi(d.at("centerY"));
    EXPECT_GE(x, 340);
    EXPECT_LE(x, 900);
    EXPECT_GE(y, 1000);
    EXPECT_LE(y, 1250);
    EXPECT_GE(x, previousX);
    previousX = x;
  }
  EXPECT_GT(std::stoi(dumps.back().at("centerX")), std::stoi(dumps.front().at("centerX")));
  EXPECT_GT(std::stoi(dumps.back().at("autologCount")), 0);

  // The screen: a map, not black, and at least once the green fix marker at
  // its centre (a fix shows after those steps that caught a GGA sentence).
  int greenAtCentre = 0;
  for (int i = 0; i < kShots; ++i) {
    Picture shot;
    ASSERT_TRUE(readPng(work / ("shot" + std::to_string(i) + ".png"), shot));
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    int black = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) black += shot.pixel(x, y) == 0;
    EXPECT_LT(black, shot.width * shot.height / 10);
    unsigned centre = shot.pixel(160, 120);
    EXPECT_TRUE(centre == 0x00FF00 || centre == 0xFF0000) << std::hex << centre;
    greenAtCentre += centre == 0x00FF00;
  }
  EXPECT_GT(greenAtCentre, 0);
}

// Seconds of the day of an hhmmss time as the autolog file writes it.
int daySeconds(const std::string& hhmmss) {
  const int t = std::stoi(hhmmss);
  return t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100;
}

// A slow paint between steps (a full 1280 x 800 screenshot each, as a small
// computer paints a large screen) loses no sentence at either speed: every
// tenth fix of the drive is logged, so the points are 10 s of drive apart.
TEST_F(DemoDrive, EveryTenthFixIsLoggedHoweverSlowThePaints) {
  ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  struct Case {
    const char* baud;  // the menu command
    int steps;
  };
  const Case cases[] = {{"40017", 30}, {"40019", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    // The replay runs in real time, so how much of the drive a run covers
    // depends on how long its screenshots take: a fast machine gets more
    // steps until the log holds a few points.
    std::vector<int> times;
    std::string track;
    for (int steps = c.steps; times.size() < 3 && steps <= c.steps * 16; steps *= 2) {
      std::string script = readFile((kDemo / "start.kscript").string());
      ASSERT_FALSE(script.empty());
      script += std::string("command ") + c.baud + "\ncommand 40027\n";
      for (int i = 0; i < steps; ++i) script += "idle 1\nscreenshot shot.png\n";
      script += "answer dialog 127 press 6\nanswer chooser track.txt\ncommand 40079\n";
      ASSERT_TRUE(writeFile((work / "slow.kscript").string(), script));
      fs::remove(work / "track.txt");
      const std::string command =
          "cd '" + work.string() + "' && '" + kProgram.string() +
          "' --headless --screen 1280x800 --com 0=replay:route.nmea --script slow.kscript"
          " --transcript transcript.txt 2> stderr.txt";
      ASSERT_EQ(std::system(command.c_str()), 0) << readFile((work / "stderr.txt").string());

      // "N:" then time, longitude and latitude of each point.
      track = readFile((work / "track.txt").string());
      std::vector<std::string> fields;
      std::istringstream in(track.substr(track.find(':') + 1));
      for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
      times.clear();
      for (size_t i = 0; i + 2 < fields.size(); i += 3) times.push_back(daySeconds(fields[i]));
    }
    ASSERT_GE(times.size(), 3u) << track;
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 10) << track;
  }
}

}  // namespace

// The real window and georeferencing come from modules beside the program:
// with both loaded, the window opens (offscreen) and a GeoTIFF becomes the map.
TEST_F(DemoDrive, TheProgramLoadsItsWindowAndGeoreferencingModules) {
  if (!fs::exists(fs::path(KESTRA_BINARY_DIR) / "libkestra_window.so")) GTEST_SKIP() << "built without Qt";
  fs::create_symlink(kDemo / "home-utm.tif", work / "home-utm.tif");
  ASSERT_TRUE(writeFile((work / "window.kscript").string(),
                        "answer chooser home-utm.tif\ncommand 40040\nidle 100\ndump\ncommand 40002\n"));
  std::string command =
      "cd '" + work.string() + "' && QT_QPA_PLATFORM=offscreen '" + kProgram.string() +
      "' --window 800x480 --script window.kscript --transcript transcript.txt 2> stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile((work / "stderr.txt").string());
  const std::string transcript = readFile((work / "transcript.txt").string());
  EXPECT_NE(transcript.find("mapLoaded=1 pictureWidth=1000 pictureHeight=1000"), std::string::npos)
      << transcript;
  EXPECT_EQ(readFile((work / "stderr.txt").string()).find("unavailable"), std::string::npos);
}

namespace {

// The demo's map set, as ./kestra.sh runs it headless: the drive crosses
// from sheet to sheet (UTM to UTM, then UTM to degrees), and every screen
// shows the sheets or the overview under them, never the grey of a tile not
// in nor the paper where no sheet covers.
TEST(DemoMapSet, TheDriveCrossesTheSheetsWithNothingBetween) {
  ScratchFolder scratch{"demo-sheets"};
  const fs::path work{scratch.path()};
  fs::create_directory_symlink(kDemo / "sheets", work / "sheets");
  std::string script = readFile((kDemo / "headless-sheets.kscript").string());
  ASSERT_FALSE(script.empty());
  for (size_t at; (at = script.find("../demo-out/")) != std::string::npos;) script.erase(at, 12);
  script += "dump\n";
  ASSERT_TRUE(writeFile((work / "sheets.kscript").string(), script));
  const std::string command = "cd '" + work.string() + "' && '" + kProgram.string() +
                              "' --headless --screen 640x480 --com 0=script --script sheets.kscript"
                              " --transcript transcript.txt 2> stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile((work / "stderr.txt").string());
  const std::string transcript = readFile((work / "transcript.txt").string());
  EXPECT_EQ(transcript.find("Map set"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("Error"), std::string::npos) << transcript;
  const size_t dump = transcript.find("dump ");
  ASSERT_NE(dump, std::string::npos) << transcript;
  const auto values = parseDump(transcript.substr(dump, transcript.find('\n', dump) - dump));
  // Past both edges: east of 0.3 degrees, south of 0.45.
  EXPECT_GT(std::stod(values.at("lon")), 0.3);
  EXPECT_LT(std::stod(values.at("lat")), 0.45);
  for (const char* name : {"map-set-1.png", "map-set-2.png", "map-set-zoomed-out.png"}) {
    SCOPED_TRACE(name);
    Picture shot;
    ASSERT_TRUE(readPng(work / name, shot));
    int empty = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        empty += shot.pixel(x, y) == 0xC0C0C0 || shot.pixel(x, y) == 0xFFFFFF;
    EXPECT_EQ(empty, 0);
  }
}

}  // namespace
