#include "logs/autolog_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logs/autolog.h"
#include "logs/autolog_buffer.h"
#include "test_files.h"

namespace {

struct Point {
  float time, longitude, latitude;
};

class AutologFiles : public ::testing::Test {
 protected:
  void SetUp() override { autologBuffer = AutologBuffer{}; }

  static void setLog(const std::vector<Point>& points) {
    clearAutologPoints();
    for (const Point& p : points) {
      int i = autologBuffer.count++;
      autologBuffer.times[i] = p.time;
      autologBuffer.longitudes[i] = p.longitude;
      autologBuffer.latitudes[i] = p.latitude;
    }
  }
  static void expectLog(const std::vector<Point>& points, const char* what) {
    EXPECT_EQ(autologBuffer.count, int(points.size())) << what;
    for (int i = 0; i < 5000; ++i) {
      Point expected = i < int(points.size()) ? points[i] : Point{0, 0, 0};
      ASSERT_EQ(autologBuffer.times[i], expected.time) << what << " point " << i;
      ASSERT_EQ(autologBuffer.longitudes[i], expected.longitude) << what << " point " << i;
      ASSERT_EQ(autologBuffer.latitudes[i], expected.latitude) << what << " point " << i;
    }
  }
  bool save(const std::string& name) { return writeAutologFile(nullptr, folder.path16(name).c_str()); }
  bool load(const std::string& name) { return readAutologFile(nullptr, folder.path16(name).c_str()); }

  TestFolder folder{"autolog_files"};
};

TEST_F(AutologFiles, OnePointRoundTrip) {
  setLog({{123519.0f, 80.220581f, 13.0f}});
  ASSERT_TRUE(save("one.txt"));
  EXPECT_EQ(folder.read("one.txt"), "2:123519,80.220581,13.000000,");
  setLog({{1, 2, 3}, {4, 5, 6}});
  ASSERT_TRUE(load("one.txt"));
  expectLog({{123519.0f, 80.220581f, 13.0f}}, "one point");
}

TEST_F(AutologFiles, FractionsOfASecondAreDroppedOnceAndOnlyOnce) {
  setLog({{123519.5f, 80.0f, 13.0f}, {123529.5f, 80.0f, 13.01f}, {123539.5f, 80.01f, 13.01f}});
  ASSERT_TRUE(save("three.txt"));
  std::string text = folder.read("three.txt");
  EXPECT_EQ(text, "4:123519,80.000000,13.000000,123529,80.000000,13.010000,123539,80.010002,13.010000,");
  ASSERT_TRUE(load("three.txt"));
  expectLog({{123519.0f, 80.0f, 13.0f}, {123529.0f, 80.0f, 13.01f}, {123539.0f, 80.010002f, 13.01f}},
            "three");
  ASSERT_TRUE(save("again.txt"));
  EXPECT_EQ(folder.read("again.txt"), text);
}

TEST_F(AutologFiles, LoadsAFileWrittenByHand) {
  folder.write("hand.txt", "3:120000, 7.5,50.25,120010,7.75,abc");
  ASSERT_TRUE(load("hand.txt"));
  expectLog({{120000.0f, 7.5f, 50.25f}, {120010.0f, 7.75f, 0.0f}}, "by hand");
}

TEST_F(AutologFiles, RefusedFilesLeaveTheLogAsItWas) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.txt", ""},
      {"colons.txt", ":::"},
      {"zero.txt", "0:"},
      {"negative.txt", "-2:1,2,3,"},
      {"letters.txt", "abc:1,2,3,"},
      {"toomany.txt", "5002:1,2,3,"},
      {"longheader.txt", "0000000000000002:1,2,3,"},
      {"longfield.txt", "3:1,2,3,1234567890123456,5,6,"},
      {"notgpx.gpx", "2:1,2,3,"},
      {"badpoint.gpx", "<gpx><trk><trkseg><trkpt lat='x' lon='1'/></trkseg></trk></gpx>"},
  };
  std::vector<Point> kept = {{100, 10, 50}, {200, 11, 51}};
  for (const Case& c : cases) {
    setLog(kept);
    autologBuffer.skipCounter = 3;
    folder.write(c.name, c.bytes);
    EXPECT_FALSE(load(c.name)) << c.name;
    expectLog(kept, c.name);
    EXPECT_EQ(autologBuffer.skipCounter, 3) << c.name;
  }
  setLog(kept);
  EXPECT_FALSE(load("missing.txt"));
  expectLog(kept, "missing");
}

TEST_F(AutologFiles, ShortFileKeepsWhatItHeldAndZerosTheRest) {
  setLog({{100, 10, 50}, {200, 11, 51}, {300, 12, 52}, {400, 13, 53}});
  autologBuffer.skipCounter = 4;
  autologBuffer.interval = 100;
  folder.write("short.txt", "4:1,2,3,4,5");
  EXPECT_FALSE(load("short.txt"));
  expectLog({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, "short");
  EXPECT_EQ(autologBuffer.skipCounter, 4);
  EXPECT_EQ(autologBuffer.interval, 100);
}

TEST_F(AutologFiles, AnEmptyLogWritesNoFile) {
  EXPECT_FALSE(save("none.txt"));
  EXPECT_FALSE(folder.exists("none.txt"));
  folder.write("kept.txt", "2:1,2,3,");
  EXPECT_FALSE(save("kept.txt"));
  EXPECT_EQ(folder.read("kept.txt"), "2:1,2,3,");
}

TEST_F(AutologFiles, SaveFailsWhereNoFileCanBeCreated) {
  setLog({{1, 2, 3}});
  EXPECT_FALSE(save("no/such/folder/log.txt"));
}

TEST_F(AutologFiles, GpxRoundTripIsWellFormed) {
  std::vector<Point> points = {
      {123519.5f, 80.220581f, 13.0f}, {235959.75f, -0.125f, -33.25f}, {0.0f, 179.5f, 89.5f}};
  setLog(points);
  ASSERT_TRUE(save("track.GPX"));
  std::string text = folder.read("track.GPX");
  EXPECT_NE(text.find("<gpx version=\"1.1\" creator=\"KESTRA\""), std::string::npos);
  EXPECT_NE(text.find("<trkpt lat=\"-33.250000\" lon=\"-0.125000\"><desc>235959.75</desc></trkpt>"),
            std::string::npos);

  setLog({{1, 2, 3}});
  ASSERT_TRUE(load("track.GPX"));
  expectLog(points, "gpx");

  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  std::string command = "xmllint --noout '" + folder.path("track.GPX") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << text;
}

}  // namespace
