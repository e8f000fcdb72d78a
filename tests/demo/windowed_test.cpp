// Maps read by windows show what the whole picture shows: the demo drive run
// twice, the second time with a memory budget that sends the demo map down
// the windowed path, gives the same screens and canvases (the same pixels at
// zoom 1 and 2, north up and course up; within a small difference at 1/2,
// where a level of the map stands in for averaging the picture at every
// paint).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/demo/screenshots.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(KESTRA_SOURCE_DIR) / "demo";
const fs::path kProgram = fs::path(KESTRA_BINARY_DIR) / "kestra";

// Every tenth position of the demo drive as a script port read; with
// `course` the receiver's course and speed (RMC) come along.
std::string driveFixes(int first, int count, bool course = false) {
  std::ifstream in(kDemo / "route.nmea");
  std::string line, out;
  int gga = 0;
  bool taken = false;
  while (std::getline(in, line) && count > 0) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (course && taken && line.rfind("$GPRMC", 0) == 0) {
      out += "port 0 read \"" + line + "\\r\\n\"\nidle 1\n";
      taken = false;
      --count;
      continue;
    }
    if (line.rfind("$GPGGA", 0) != 0) continue;
    if (gga++ < first || gga % 10 != 0) continue;
    out += "port 0 read \"" + line + "\\r\\n\"\n";
    taken = course;
    if (!course) {
      out += "idle 1\n";
      --count;
    }
  }
  return out;
}

// A picture both runs write, and whether it must match pixel for pixel.
struct Shot {
  const char* name;
  bool exact;
};

const Shot kShots[] = {
    {"drive.png", true},     {"track.png", true},          {"track-canvas.png", true}, {"autolog.png", true},
    {"layer.png", true},     {"layer-canvas.png", true},   {"inverted.png", true},     {"zoom2.png", true},
    {"zoomhalf.png", false}, {"pan1.png", true},           {"pan2.png", true},         {"pan3.png", true},
    {"cleared.png", true},   {"cleared-canvas.png", true}, {"course.png", true},      {"course-track.png", true},
    {"course-half.png", false},
};

std::string script() {
  std::string s =
      "answer chooser home.bmp\nanswer chooser home.ndx\ncommand 40040\n"
      "command 40139\ncommand 40027\n";
  s += driveFixes(0, 30);
  s += "screenshot drive.png\n";
  // The track burns the screen back into the canvas at every paint with a fix.
  s += "command 40064\n" + driveFixes(300, 30);
  s += "screenshot track.png\ncanvas track-canvas.png\n";
  s += "command 40078\nidle 1\nscreenshot autolog.png\n";
  s += "answer dialog 129 press 6\nanswer chooser home.shp\ncommand 40085\nidle 1\n";
  s += "screenshot layer.png\ncanvas layer-canvas.png\n";
  s += "command 40057\nidle 1\nscreenshot inverted.png\ncommand 40057\n";
  s += "command 40033\nidle 1\nscreenshot zoom2.png\n";
  s += "command 40034\nidle 1\nscreenshot zoomhalf.png\ncommand 40035\n";
  // Panning far across the map: the view leaves its tiles several times.
  for (int pan = 1; pan <= 3; ++pan) {
    for (int k = 0; k < 25; ++k) s += pan == 2 ? "key 40\n" : "key 39\n";
    s += "idle 1\nscreenshot pan" + std::to_string(pan) + ".png\n";
  }
  s += "command 40073\nidle 1\nscreenshot cleared.png\ncanvas cleared-canvas.png\ndump\n";
  // Course up: the map turned with the course, its track marks, and at 1/2.
  s += "command 40161\n" + driveFixes(900, 20, true) + "screenshot course.png\n";
  s += "command 40064\n" + driveFixes(1100, 10, true) + "screenshot course-track.png\n";
  s += "command 40034\nidle 1\nscreenshot course-half.png\ncommand 40035\ndump\n";
  return s;
}

class Windowed : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeFile((work / "drive.kscript").string(), script())); }
  void run(const std::string& folder, const std::string& options) {
    fs::create_directories(work / folder);
    fs::copy_file(work / "drive.kscript", work / folder / "drive.kscript");
    for (const char* name : {"home.bmp", "home.ndx", "home.shp", "home.shx", "home.dbf", "home.cpg"})
      fs::create_symlink(kDemo / name, work / folder / name);
    const std::string command = "cd '" + (work / folder).string() + "' && '" + kProgram.string() +
                                "' --headless --screen 640x480 --com 0=script --script drive.kscript"
                                " --transcript transcript.txt " +
                                options + " 2> stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile((work / folder / "stderr.txt").string());
  }
  ScratchFolder scratch{"windowed"};
  const fs::path work{scratch.path()};
};

TEST_F(Windowed, TheDemoDriveShowsTheSameMapReadByWindows) {
  ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  run("whole", "");
  run("windowed", "--map-memory 1");
  EXPECT_EQ(readFile((work / "whole/transcript.txt").string()),
            readFile((work / "windowed/transcript.txt").string()));
  for (const Shot& shot : kShots) {
    Picture whole, windowed;
    ASSERT_TRUE(readPng(work / "whole" / shot.name, whole)) << shot.name;
    ASSERT_TRUE(readPng(work / "windowed" / shot.name, windowed)) << shot.name;
    ASSERT_EQ(whole.width, windowed.width) << shot.name;
    ASSERT_EQ(whole.height, windowed.height) << shot.name;
    if (shot.exact) {
      size_t differ = 0;
      for (size_t i = 0; i < whole.rgba.size(); ++i) differ += whole.rgba[i] != windowed.rgba[i];
      EXPECT_EQ(differ, 0u) << shot.name;
    } else {
      // At 1/2 the screen comes from the map's half-size level: colours may
      // round differently and edges move by half a screen pixel.
      double total = 0;
      for (size_t i = 0; i < whole.rgba.size(); ++i)
        total += std::abs(int(whole.rgba[i]) - int(windowed.rgba[i]));
      EXPECT_LT(total / double(whole.rgba.size()), 4.0) << shot.name;
    }
  }
}

}  // namespace
