/*
 * Checks the autolog formats in memory, with no files. formatAutologText and formatAutologGpx
 * write autologBuffer into a buffer sized by autologTextCapacity or autologGpxCapacity for its
 * count. parseAutologText and parseAutologGpx read text into an AutologFileData, where count is
 * the number of points the text announces (at most 5000), pointsRead the whole points actually
 * found, and pointsInFile, for GPX, every track point. gpxPointCount and isGpxPath are checked
 * too. setLog here resets all program state, not only the log, before filling the buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/program_state.h"
#include "logs/autolog.h"
#include "logs/autolog_format.h"
#include "logs/log_commands.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  float time, longitude, latitude;
};

void setLog(const std::vector<Point>& points) {
  resetProgramState();
  for (const Point& p : points) {
    int i = autologBuffer.count++;
    autologBuffer.times[i] = p.time;
    autologBuffer.longitudes[i] = p.longitude;
    autologBuffer.latitudes[i] = p.latitude;
  }
}

std::string formatText() {
  // The buffer is sized from the point count alone, and only the length the formatter returns is
  // kept.
  std::vector<char> text(autologTextCapacity(autologBuffer.count));
  size_t length = formatAutologText(autologBuffer, text.data(), text.size());
  return std::string(text.data(), length);
}

std::string formatGpx() {
  std::vector<char> text(autologGpxCapacity(autologBuffer.count));
  size_t length = formatAutologGpx(autologBuffer, text.data(), text.size());
  return std::string(text.data(), length);
}

// The whole file format, in memory.

TEST(AutologText, WritesHeaderAndRecordsEachEndedByAComma) {
  // -5.9 is written as -5: the fraction is cut off toward zero, not rounded.
  struct Case {
    std::vector<Point> points;
    const char* text;
  } cases[] = {
      {{{123519.0f, 80.220581f, 13.0f}}, "2:123519,80.220581,13.000000,"},
      {{{123519.5f, 80.0f, 13.0f}, {123529.5f, 80.0f, 13.01f}, {123539.5f, 80.01f, 13.01f}},
       "4:123519,80.000000,13.000000,123529,80.000000,13.010000,123539,80.010002,13.010000,"},
      {{{-5.9f, -0.5f, -33.25f}}, "2:-5,-0.500000,-33.250000,"},
  };
  for (const Case& c : cases) {
    setLog(c.points);
    EXPECT_EQ(formatText(), c.text);
  }
}

TEST(AutologText, ClampsNumbersThatWouldNotFitTheirField) {
  // Times clamp to the int range and NAN to 0. Infinite coordinates clamp to the same bounds as
  // ±1e30.
  setLog({{1e20f, 1e30f, -1e30f}, {-1e20f, INFINITY, -INFINITY}, {NAN, 1.0f, 2.0f}});
  std::string text = formatText();
  EXPECT_EQ(text,
            "4:2147483647,999999995904.000000,-99999997952.000000,"
            "-2147483648,999999995904.000000,-99999997952.000000,"
            "0,1.000000,2.000000,");
}

// "1:" announces zero points and is accepted. "::2:" skips leading colons, ",," is read as one
// separator, and "abc" reads as 0. Header 3 gives count 2, as the header is one more than the
// points.
TEST(AutologText, ReadsFieldsTheWayTheWriterAndHandsWriteThem) {
  struct Case {
    const char* text;
    int count;
    std::vector<Point> points;
  } cases[] = {
      {"2:123519,80.220581,13.000000,", 1, {{123519.0f, 80.220581f, 13.0f}}},
      // Written by hand: no trailing comma, blanks, merged commas, letters.
      {"3:1,80.5,13.5,,2, 80.25,abc", 2, {{1.0f, 80.5f, 13.5f}, {2.0f, 80.25f, 0.0f}}},
      {"::2:7,8,9", 1, {{7.0f, 8.0f, 9.0f}}},
      {" 2 :1,2,3,\r\n", 1, {{1.0f, 2.0f, 3.0f}}},
      {"1:", 0, {}},
      {"1", 0, {}},
  };
  for (const Case& c : cases) {
    static AutologFileData data;
    ASSERT_TRUE(parseAutologText(c.text, data)) << c.text;
    EXPECT_EQ(data.count, c.count) << c.text;
    ASSERT_EQ(data.pointsRead, c.count) << c.text;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(data.times[i], c.points[i].time) << c.text << " " << i;
      EXPECT_EQ(data.longitudes[i], c.points[i].longitude) << c.text << " " << i;
      EXPECT_EQ(data.latitudes[i], c.points[i].latitude) << c.text << " " << i;
    }
  }
}

// Refused are: no number, a count of zero or below, a header over 5001, a header or field of 20
// characters or more, and a header too large for an int.
TEST(AutologText, RefusesFilesItCannotUse) {
  const char* texts[] = {
      "",
      ":::",
      "0:",
      "-1:1,2,3,",
      "abc:",
      ".5:",
      "5002:",
      "5002x:",
      "99999999999:",
      "99999999999999999999999999:",
      "00000000000000000002:1,2,3,",  // header of 20 characters
      "2:12345678901234567890,1,1,",
      "3:1,2,3,4,5,12345678901234567890,",
  };
  for (const char* text : texts) {
    static AutologFileData data;
    EXPECT_FALSE(parseAutologText(text, data)) << '"' << text << '"';
  }
  static AutologFileData data;
  // 5001 is the largest header allowed and gives the full 5000 points; no record follows, so
  // pointsRead is 0.
  EXPECT_TRUE(parseAutologText("5001:", data));
  EXPECT_EQ(data.count, 5000);
  EXPECT_EQ(data.pointsRead, 0);
  EXPECT_TRUE(parseAutologText("2:1234567890123456789,1,1,", data));  // 19 characters, as the writer's
  EXPECT_TRUE(parseAutologText("0000000000000000002:1,2,3,", data));
}

// The header is read as atoi reads it: the digits up to the first other character.
TEST(AutologText, ReadsTheHeaderAsAtoiDoes) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"4.5:1,2,3,4,5,6,7,8,9,", 3},
               {"4abc:1,2,3,4,5,6,7,8,9,", 3},
               {" +2:1,2,3,", 1},
               {"2e3:1,2,3,", 1},
               {"5001.9:", 5000},
               {"\t3 4:1,2,3,4,5,6,", 2}};
  for (const Case& c : cases) {
    static AutologFileData data;
    ASSERT_TRUE(parseAutologText(c.text, data)) << c.text;
    EXPECT_EQ(data.count, c.count) << c.text;
  }
}

// Whatever a log holds, its file loads again and saves the same text.
TEST(AutologText, EveryFileItWritesReadsBack) {
  // 18 values, each used as time and longitude and paired with three latitudes, give 54 points,
  // enough to cover clamping, infinities, NAN and both zeros.
  const float extremes[] = {1e8f,           -1e8f,  123456789.0f, 999999999999.0f, -99999999999.0f,
                            1e12f,          -1e12f, 3.4e38f,      -3.4e38f,        INFINITY,
                            -INFINITY,      NAN,    1e-30f,       -1e-30f,         2147483647.0f,
                            -2147483648.0f, 0.0f,   -0.0f};
  std::vector<Point> points;
  for (float a : extremes)
    for (float b : {extremes[0], extremes[4], extremes[7]}) points.push_back({a, a, b});
  setLog(points);
  std::string text = formatText();
  static AutologFileData data;
  ASSERT_TRUE(parseAutologText(text.c_str(), data)) << text;
  ASSERT_EQ(data.count, int(points.size()));
  ASSERT_EQ(data.pointsRead, data.count);
  // count is unchanged from setLog, so only the values are replaced. Formatting the parsed values
  // must reproduce the text, which shows that a clamped file reads back to values that clamp the
  // same way.
  for (int i = 0; i < data.count; ++i) {
    autologBuffer.times[i] = data.times[i];
    autologBuffer.longitudes[i] = data.longitudes[i];
    autologBuffer.latitudes[i] = data.latitudes[i];
  }
  EXPECT_EQ(formatText(), text);
}

TEST(AutologText, ShortFileKeepsOnlyWholeRecords) {
  static AutologFileData data;
  // Header 4 gives count 3, but "4,5" is not a whole record, so pointsRead is 1.
  ASSERT_TRUE(parseAutologText("4:1,2,3,4,5", data));
  EXPECT_EQ(data.count, 3);
  EXPECT_EQ(data.pointsRead, 1);
  EXPECT_EQ(data.latitudes[0], 3.0f);
}

TEST(AutologGpx, WritesATrackOfPointsWithTheirTimeOfDay) {
  setLog({{123519.5f, 80.220581f, 13.0f}, {0.0f, -1.5f, -33.25f}});
  // Latitude is written before longitude, and the time goes into <desc> with two decimals.
  EXPECT_EQ(formatGpx(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx version=\"1.1\" creator=\"KESTRA\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "<trk><trkseg>\n"
            "<trkpt lat=\"13.000000\" lon=\"80.220581\"><desc>123519.50</desc></trkpt>\n"
            "<trkpt lat=\"-33.250000\" lon=\"-1.500000\"><desc>0.00</desc></trkpt>\n"
            "</trkseg></trk>\n</gpx>\n");
}

// GPX 1.1 allows latitudes -90..90 and longitudes -180 up to 180 excluded.
TEST(AutologGpx, LeavesOutPositionsOffTheGlobe) {
  // Latitudes ±90 and longitude -180 are kept, 180 is written as -180, and anything beyond, NAN or
  // infinite is left out.
  setLog({{1, 0.5f, 90.0f},
          {2, -180.0f, -90.0f},
          {3, 180.0f, 1.0f},
          {4, 1.0f, 90.00001f},
          {5, 180.0001f, 1.0f},
          {6, 1.0f, -1e30f},
          {7, NAN, 1.0f},
          {8, 1.0f, INFINITY}});
  std::string text = formatGpx();
  EXPECT_EQ(text.substr(text.find("<trkseg>")),
            "<trkseg>\n"
            "<trkpt lat=\"90.000000\" lon=\"0.500000\"><desc>1.00</desc></trkpt>\n"
            "<trkpt lat=\"-90.000000\" lon=\"-180.000000\"><desc>2.00</desc></trkpt>\n"
            "<trkpt lat=\"1.000000\" lon=\"-180.000000\"><desc>3.00</desc></trkpt>\n"
            "</trkseg></trk>\n</gpx>\n");
  // gpxPointCount counts the points the writer keeps, 3 here, and 0 for a log whose only point is
  // off the globe.
  EXPECT_EQ(gpxPointCount(autologBuffer), 3);
  setLog({{1, 1.0f, 91.0f}});
  EXPECT_EQ(gpxPointCount(autologBuffer), 0);
}

TEST(AutologGpx, ReadsTrackPointsOfOtherTools) {
  // These points are read: namespace prefixes, '>' inside a quoted value, blanks around '=' and
  // inside values, lon before lat, and "+1." or ".5" numbers. The commented-out trkpt and the wpt
  // are skipped. A <desc> that is not a number gives time 0 when there is no <time>, while the
  // first point's <time> 10:00:00 gives 100000.
  const char* text =
      "<?xml version='1.0'?>\n<!-- <trkpt lat=\"1\" lon=\"1\"/> -->\n"
      "<gpx:gpx xmlns:gpx='http://www.topografix.com/GPX/1/1' version='1.1' creator='x > y'>"
      "<wpt lat='5' lon='5'><desc>9</desc></wpt>"
      "<gpx:trk><gpx:name>a &amp; b</gpx:name><gpx:trkseg>"
      "<gpx:trkpt lon = '-0.125' lat=\"51.5\"><ele>12</ele><time>2024-01-01T10:00:00Z</time></gpx:trkpt>"
      "<trkpt lat='+1.' lon='.5'/>"
      "<trkpt lat=' 2 ' lon='3'><desc> 101500.25 </desc></trkpt>"
      "<trkpt lat='4' lon='5'><desc>Rest stop</desc></trkpt>"
      "</gpx:trkseg></gpx:trk></gpx:gpx>";
  static AutologFileData data;
  ASSERT_TRUE(parseAutologGpx(text, data));
  ASSERT_EQ(data.count, 4);
  EXPECT_EQ(data.pointsRead, 4);
  Point expected[] = {
      {100000.0f, -0.125f, 51.5f}, {0.0f, 0.5f, 1.0f}, {101500.25f, 3.0f, 2.0f}, {0.0f, 5.0f, 4.0f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(data.times[i], expected[i].time) << i;
    EXPECT_EQ(data.longitudes[i], expected[i].longitude) << i;
    EXPECT_EQ(data.latitudes[i], expected[i].latitude) << i;
  }
}

TEST(AutologGpx, RefusesFilesItCannotUse) {
  // The last text has a value 64 characters long.
  const char* texts[] = {
      "",
      "4:1,2,3,",
      "<trk><trkpt lat='1' lon='2'/></trk>",                           // no gpx element
      "<gpx><trkpt lat='1'/></gpx>",                                   // no longitude
      "<gpx><trkpt lat='north' lon='2'/></gpx>",                       // not a number
      "<gpx><trkpt lat='1e5' lon='2'/></gpx>",                         // not a plain decimal
      "<gpx><trkpt lat='1' lon='2'></gpx>",                            // point never closed
      "<gpx><trkpt lat='1' lon='2'><trkpt lat='1' lon='2'/></trkpt>",  // point inside a point
      "<gpx><trkpt lat='1' lon=2/></gpx>",                             // unquoted value
      "<gpx><trkpt lat='1' lon='2",                                    // ends inside a tag
      "<gpx><!-- never ends",
      "<gpx><trkpt lat='1234567890123456789012345678901234567890123456789012345678901234' lon='2'/></gpx>",
  };
  for (const char* text : texts) {
    static AutologFileData data;
    EXPECT_FALSE(parseAutologGpx(text, data)) << text;
  }
}

// Waypoints and routes are not a track: such a file must not empty the log.
TEST(AutologGpx, RefusesFilesWithoutTrackPoints) {
  const char* texts[] = {
      "<gpx version='1.1'/>",
      "<gpx><wpt lat='1' lon='2'><time>2024-01-01T10:00:00Z</time></wpt></gpx>",
      "<gpx><rte><rtept lat='1' lon='2'/><rtept lat='3' lon='4'/></rte></gpx>",
      "<gpx><trk><name>empty</name><trkseg></trkseg></trk></gpx>",
  };
  for (const char* text : texts) {
    static AutologFileData data;
    EXPECT_FALSE(parseAutologGpx(text, data)) << text;
  }
}

// <time> as other programs write it, read as the UTC time of day when the
// description holds none.
TEST(AutologGpx, ReadsTheTimeOfDayOfIsoTimes) {
  struct Case {
    const char* inner;
    float time;
  } cases[] = {
      {"<time>2024-05-01T12:35:19Z</time>", 123519.0f},
      {"<time>2024-05-01T12:35:19.5Z</time>", 123519.5f},
      {"<time>2024-05-01T12:35:19.250Z</time>", 123519.25f},
      {"<time> 2024-05-01T12:35:19.000000Z\n</time>", 123519.0f},
      {"<time>2024-05-01T14:35:19+02:00</time>", 123519.0f},
      {"<time>2024-05-01T14:35:19.75+0200</time>", 123519.75f},
      {"<time>2024-05-01T07:05:19-05:30</time>", 123519.0f},
      {"<time>2024-05-01T01:10:00+02</time>", 231000.0f},    // the day before in UTC
      {"<time>2024-05-01T22:10:00-03:00</time>", 11000.0f},  // the day after
      {"<time>2024-05-01T12:35:19</time>", 123519.0f},       // no zone: as written
      {"<time>2024-05-01t12:35z</time>", 123500.0f},
      {"<time>2016-12-31T23:59:60Z</time>", 235960.0f},  // a leap second
      {"<time>2024-05-01T24:00:00Z</time>", 0.0f},
      {"<time>2024-05-01T12:35:19Z</time><desc>101500.25</desc>", 101500.25f},  // ours wins
      {"<desc>Rest stop</desc><time>2024-05-01T12:35:19Z</time>", 123519.0f},
      // Not a time: the point loads without one.
      {"<time>12:35:19</time>", 0.0f},
      {"<time>2024-05-01</time>", 0.0f},
      {"<time>2024-05-01T25:00:00Z</time>", 0.0f},
      {"<time>2024-05-01T12:61:00Z</time>", 0.0f},
      {"<time>2024-13-01T12:00:00Z</time>", 0.0f},
      {"<time>2024-05-01T12:35:19+02:</time>", 0.0f},
      {"<time>2024-05-01T12:35:19.Z</time>", 0.0f},
      {"<time>2024-05-01T12:35:19Z junk</time>", 0.0f},
      {"<time></time>", 0.0f},
  };
  for (const Case& c : cases) {
    // The <gpx>-level <time> after the point is there to show that only the point's own <time> is
    // used.
    std::string text = std::string("<gpx><trk><trkseg><trkpt lat='1' lon='2'>") + c.inner +
                       "</trkpt></trkseg></trk><time>2000-01-01T01:01:01Z</time></gpx>";
    static AutologFileData data;
    ASSERT_TRUE(parseAutologGpx(text.c_str(), data)) << c.inner;
    ASSERT_EQ(data.count, 1) << c.inner;
    EXPECT_EQ(data.times[0], c.time) << c.inner;
  }
}

// Points past the 5000th are counted in pointsInFile but not stored, so 5003 points in the file
// still leave pointsRead at 5000.
TEST(AutologGpx, ReadsAtMostFiveThousandPoints) {
  std::string text = "<gpx>";
  for (int i = 0; i < 5003; ++i) text += "<trkpt lat='" + std::to_string(i) + "' lon='1'/>";
  text += "</gpx>";
  static AutologFileData data;
  ASSERT_TRUE(parseAutologGpx(text.c_str(), data));
  EXPECT_EQ(data.count, 5000);
  EXPECT_EQ(data.pointsRead, 5000);
  EXPECT_EQ(data.pointsInFile, 5003);
  EXPECT_EQ(data.latitudes[4999], 4999.0f);
}

TEST(AutologGpx, ChosenByTheNameEndingInAnyCase) {
  struct Case {
    const char16_t* path;
    bool gpx;
  } cases[] = {{u"track.gpx", true},      {u"/a/b/TRACK.GPX", true}, {u"x.GpX", true},
               {u".gpx", true},           {u"gpx", false},           {u"track.txt", false},
               {u"track.gpx.txt", false}, {u"trackgpx", false}};
  for (const Case& c : cases) EXPECT_EQ(isGpxPath(c.path), c.gpx);
}

}  // namespace
