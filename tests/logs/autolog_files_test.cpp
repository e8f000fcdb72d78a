/*
 * Checks saving and loading the autolog through real files, in the text form (a count header, then
 * time, longitude and latitude records, each ended by a comma) and in GPX. setLog fills the global
 * autologBuffer directly, save and load pass a path inside the scratch folder to writeAutologFile
 * and readAutologFile, and expectLog compares the count and all 5000 slots. The test backend
 * collects each message box and file chooser request, so the tests can compare them. The last
 * tests run the save and load dialogs with queued button presses and chooser answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/autolog_buffer.h"
#include "core/dialogs.h"
#include "core/program_state.h"
#include "logs/autolog.h"
#include "logs/log_commands.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_files.h"

namespace {

// One log entry, with fields in the buffer's order.
struct Point {
  float time, longitude, latitude;
};
using Boxes = std::vector<std::u16string>;

class AutologFiles : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(); }

  // The old points are cleared first and each point is appended by bumping count, so the list must
  // fit the 5000-slot buffer.
  static void setLog(const std::vector<Point>& points) {
    clearAutologPoints();
    for (const Point& p : points) {
      int i = autologBuffer.count++;
      autologBuffer.times[i] = p.time;
      autologBuffer.longitudes[i] = p.longitude;
      autologBuffer.latitudes[i] = p.latitude;
    }
  }
  // Every slot, not just the first count, is compared, and slots past the expected points must be
  // zero, so points left over from an earlier log show up. ASSERT stops at the first wrong slot
  // instead of reporting thousands.
  static void expectLog(const std::vector<Point>& points, const char* what) {
    EXPECT_EQ(autologBuffer.count, int(points.size())) << what;
    for (int i = 0; i < 5000; ++i) {
      Point expected = i < int(points.size()) ? points[i] : Point{0, 0, 0};
      ASSERT_EQ(autologBuffer.times[i], expected.time) << what << " point " << i;
      ASSERT_EQ(autologBuffer.longitudes[i], expected.longitude) << what << " point " << i;
      ASSERT_EQ(autologBuffer.latitudes[i], expected.latitude) << what << " point " << i;
    }
  }
  // Both return whether the file was written or read; the path is built in UTF-16 under the
  // scratch folder.
  bool save(const std::string& name) { return writeAutologFile(nullptr, folder.path16(name).c_str()); }
  bool load(const std::string& name) { return readAutologFile(nullptr, folder.path16(name).c_str()); }

  TestBackend& backend = testBackend();
  ScratchFolder folder{"autolog_files"};
};

TEST_F(AutologFiles, OnePointRoundTrip) {
  // The header is one more than the number of points: one point writes "2:". The time is written
  // as a whole number and the coordinates with six decimals.
  setLog({{123519.0f, 80.220581f, 13.0f}});
  ASSERT_TRUE(save("one.txt"));
  EXPECT_EQ(folder.read("one.txt"), "2:123519,80.220581,13.000000,");
  // Two other points are in the log before loading, so the test shows that load replaces the log
  // rather than adding to it.
  setLog({{1, 2, 3}, {4, 5, 6}});
  ASSERT_TRUE(load("one.txt"));
  expectLog({{123519.0f, 80.220581f, 13.0f}}, "one point");
  EXPECT_EQ(backend.boxes, Boxes{u"points read: 1"});
}

TEST_F(AutologFiles, FractionsOfASecondAreDroppedOnceAndOnlyOnce) {
  // The half seconds are dropped on the first save (123519.5 becomes 123519). Loaded back the
  // times are whole, so saving again gives the very same text. 80.01f prints as 80.010002 because
  // of float rounding.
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
  // Header 3 announces two points; the leading blank in " 7.5" is accepted, "abc" reads as 0, and
  // the missing trailing comma is accepted.
  folder.write("hand.txt", "3:120000, 7.5,50.25,120010,7.75,abc");
  ASSERT_TRUE(load("hand.txt"));
  expectLog({{120000.0f, 7.5f, 50.25f}, {120010.0f, 7.75f, 0.0f}}, "by hand");
}

// Each file is refused for one reason: no usable header, a count of zero, below zero or over 5001,
// a header or field that is too long, or, for the .gpx names, content that has no usable track
// point.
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
      {"longheader.txt", "00000000000000000002:1,2,3,"},
      {"longfield.txt", "3:1,2,3,12345678901234567890,5,6,"},
      {"notgpx.gpx", "2:1,2,3,"},
      {"badpoint.gpx", "<gpx><trk><trkseg><trkpt lat='x' lon='1'/></trkseg></trk></gpx>"},
      {"waypoints.gpx", "<gpx><wpt lat='1' lon='2'/><wpt lat='3' lon='4'/></gpx>"},
      {"route.gpx", "<gpx><rte><rtept lat='1' lon='2'/></rte></gpx>"},
  };
  std::vector<Point> kept = {{100, 10, 50}, {200, 11, 51}};
  for (const Case& c : cases) {
    setLog(kept);
    // skipCounter is set to 3 so the loop can check that a refused load leaves it alone as well as
    // the points.
    autologBuffer.skipCounter = 3;
    folder.write(c.name, c.bytes);
    EXPECT_FALSE(load(c.name)) << c.name;
    expectLog(kept, c.name);
    EXPECT_EQ(autologBuffer.skipCounter, 3) << c.name;
  }
  // A refused file shows no message box at all.
  EXPECT_TRUE(backend.boxes.empty());
  setLog(kept);
  EXPECT_FALSE(load("missing.txt"));
  expectLog(kept, "missing");
}

// A log of values no receiver gives (only a damaged file can hold them) still
// saves a file that loads back as the same log.
TEST_F(AutologFiles, ExtremeValuesRoundTrip) {
  // These values come through with no clamping: the time is written as a whole number up to
  // 2147483647 and the coordinates print in full.
  std::vector<Point> points = {{235959.0f, 1e8f, -1e8f},
                               {2147483647.0f, 999999995904.0f, -99999997952.0f},
                               {-2147483648.0f, 123456792.0f, -123456792.0f}};
  setLog(points);
  ASSERT_TRUE(save("extreme.txt"));
  EXPECT_EQ(folder.read("extreme.txt"),
            "4:235959,100000000.000000,-100000000.000000,"
            "2147483647,999999995904.000000,-99999997952.000000,"
            "-2147483648,123456792.000000,-123456792.000000,");
  setLog({{1, 2, 3}});
  ASSERT_TRUE(load("extreme.txt"));
  expectLog(points, "extremes");
  // Beyond what a field holds the save clamps, and the clamped file loads too.
  setLog({{1e20f, 1e30f, -1e30f}});
  ASSERT_TRUE(save("clamped.txt"));
  ASSERT_TRUE(load("clamped.txt"));
  // The time 1e20 is written clamped to 2147483647, and reading that back as a float gives the
  // nearest float, 2147483648.0f.
  expectLog({{2147483648.0f, 999999995904.0f, -99999997952.0f}}, "clamped");
}

// More track points than the log holds: the first 5000, and the message says so.
TEST_F(AutologFiles, AGpxTrackLongerThanTheLogLoadsItsStart) {
  // Each point carries its index in <desc>, which is read as its time, and latitude i % 90 keeps
  // every point on the globe.
  std::string text = "<gpx><trk><trkseg>";
  for (int i = 0; i < 5002; ++i)
    text +=
        "<trkpt lat='" + std::to_string(i % 90) + "' lon='1'><desc>" + std::to_string(i) + "</desc></trkpt>";
  text += "</trkseg></trk></gpx>";
  folder.write("long.gpx", text);
  ASSERT_TRUE(load("long.gpx"));
  EXPECT_EQ(autologBuffer.count, 5000);
  EXPECT_EQ(autologBuffer.times[4999], 4999.0f);
  EXPECT_EQ(autologBuffer.latitudes[4999], float(4999 % 90));
  EXPECT_EQ(backend.boxes, Boxes{u"points read: 5000 of 5002 (the log holds 5000)"});
}

// A phone's 1 Hz track of eleven hours passes 4 MB: it loads whole, as a
// stream, and keeps its first 5000 points.
TEST_F(AutologFiles, AGpxOfAnySizeLoadsItsFirstPoints) {
  std::string text =
      "<?xml version='1.0' encoding='UTF-8'?>\n<gpx version='1.1' creator='phone' "
      "xmlns='http://www.topografix.com/GPX/1/1'><trk><name>Day out</name><trkseg>\n";
  char point[160];
  // Point i is stamped 07:00:00 plus i seconds: for i = 4999 that is 7 + 1 hours, 83 % 60 = 23
  // minutes and 19 seconds.
  for (int i = 0; i < 40000; ++i) {
    std::snprintf(point, sizeof point,
                  "<trkpt lat=\"%.9f\" "
                  "lon=\"%.9f\"><ele>%.2f</ele><time>2024-05-01T%02d:%02d:%02dZ</time><sat>9</sat></trkpt>\n",
                  48.0 + i * 1e-5, 11.0 + i * 2e-5, 500.0 + i % 100, 7 + i / 3600, i / 60 % 60, i % 60);
    text += point;
  }
  text += "</trkseg></trk></gpx>\n";
  // Guards the premise that the file really passes 4 MB.
  ASSERT_GT(text.size(), 4u * 1024 * 1024);
  folder.write("phone.gpx", text);
  ASSERT_TRUE(load("phone.gpx"));
  EXPECT_EQ(autologBuffer.count, 5000);
  EXPECT_EQ(autologBuffer.latitudes[4999], float(48.0 + 4999 * 1e-5));
  EXPECT_EQ(autologBuffer.times[4999], 82319.0f);  // 08:23:19
  EXPECT_EQ(backend.boxes, Boxes{u"points read: 5000 of 40000 (the log holds 5000)"});
}

TEST_F(AutologFiles, ShortFileKeepsWhatItHeldAndZerosTheRest) {
  // skipCounter and interval are set so the test can show that a partly read file leaves them
  // alone.
  setLog({{100, 10, 50}, {200, 11, 51}, {300, 12, 52}, {400, 13, 53}});
  autologBuffer.skipCounter = 4;
  autologBuffer.interval = 100;
  // Header 4 announces three points, but only "1,2,3" is a whole record: load reports failure, yet
  // the log already holds that one point followed by two zero points, and count is 3.
  folder.write("short.txt", "4:1,2,3,4,5");
  EXPECT_FALSE(load("short.txt"));
  expectLog({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, "short");
  EXPECT_EQ(backend.boxes, Boxes{u"points read: 3"});
  EXPECT_EQ(autologBuffer.skipCounter, 4);
  EXPECT_EQ(autologBuffer.interval, 100);
}

// An empty log writes nothing: no new file is made, and an existing file of that name keeps its
// bytes.
TEST_F(AutologFiles, AnEmptyLogWritesNoFile) {
  EXPECT_FALSE(save("none.txt"));
  EXPECT_FALSE(folder.exists("none.txt"));
  EXPECT_EQ(backend.boxes, Boxes{u"autolog: no data to save!"});
  folder.write("kept.txt", "2:1,2,3,");
  EXPECT_FALSE(save("kept.txt"));
  EXPECT_EQ(folder.read("kept.txt"), "2:1,2,3,");
}

TEST_F(AutologFiles, AGpxFileWithNoPointOnTheGlobeIsNotWritten) {
  // Longitude 200 and latitude -95 are both off the globe, so a GPX file would hold no point and
  // none is written.
  setLog({{1, 200.0f, 1.0f}, {2, 1.0f, -95.0f}});
  EXPECT_FALSE(save("none.gpx"));
  EXPECT_FALSE(folder.exists("none.gpx"));
  EXPECT_EQ(backend.boxes, Boxes{u"autolog: no data to save!"});
}

TEST_F(AutologFiles, SaveFailsWhereNoFileCanBeCreated) {
  setLog({{1, 2, 3}});
  EXPECT_FALSE(save("no/such/folder/log.txt"));
}

// GPX writes the time in <desc> with two decimals, so .5 and .75 survive the round trip, which the
// text form drops.
TEST_F(AutologFiles, GpxRoundTripIsWellFormed) {
  std::vector<Point> points = {
      {123519.5f, 80.220581f, 13.0f}, {235959.75f, -0.125f, -33.25f}, {0.0f, 179.5f, 89.5f}};
  // A damaged point off the globe is left out of the file.
  setLog({points[0], points[1], {5.0f, 10.0f, 95.0f}, points[2]});
  ASSERT_TRUE(save("track.GPX"));
  std::string text = folder.read("track.GPX");
  EXPECT_NE(text.find("<gpx version=\"1.1\" creator=\"KESTRA\""), std::string::npos);
  EXPECT_NE(text.find("<trkpt lat=\"-33.250000\" lon=\"-0.125000\"><desc>235959.75</desc></trkpt>"),
            std::string::npos);

  setLog({{1, 2, 3}});
  ASSERT_TRUE(load("track.GPX"));
  expectLog(points, "gpx");

  // The well-formedness check needs xmllint, and the test is skipped where it is missing.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  std::string command = "xmllint --noout '" + folder.path("track.GPX") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << text;
}

// The confirmations, their choosers and every message, in order.
TEST_F(AutologFiles, ConfirmationDialogsReportEachOutcome) {
  folder.write("one.txt", "2:7,8,9,");
  folder.write("short.txt", "4:1,2,3,4,5");
  folder.write("empty.txt", "");
  std::vector<Point> kept = {{100, 10, 50}};
  // dialog 127 is the save dialog and 128 the load dialog; actions are the button presses queued
  // for it, and after is the log expected once it closes.
  struct Case {
    const char* name;
    int dialog;
    std::vector<Point> log;
    std::vector<TestBackend::Action> actions;
    std::u16string answer;  // u"" cancels the chooser
    INT_PTR result;
    Boxes boxes;
    std::vector<Point> after;
  } cases[] = {
      {"save", 127, kept, {press(IDYES)}, folder.path16("saved.txt"), IDYES, {}, kept},
      {"save, No", 127, kept, {press(IDNO)}, u"", IDNO, {}, kept},
      {"save, closed", 127, kept, {}, u"", IDCANCEL, {}, kept},
      {"save cancelled", 127, kept, {press(IDYES)}, u"", IDYES, {u"Error: can't open autolog file"}, kept},
      {"save empty log",
       127,
       {},
       {press(IDYES)},
       folder.path16("nothing.txt"),
       IDYES,
       {u"autolog: no data to save!", u"Error: can't write autolog file"},
       {}},
      {"save nowhere",
       127,
       kept,
       {press(IDYES)},
       folder.path16("no/such/folder/log.txt"),
       IDYES,
       {u"Error: can't write autolog file"},
       kept},
      {"load", 128, kept, {press(IDYES)}, folder.path16("one.txt"), IDYES, {u"points read: 1"}, {{7, 8, 9}}},
      {"load, No", 128, kept, {press(IDNO)}, u"", IDNO, {}, kept},
      {"load cancelled", 128, kept, {press(IDYES)}, u"", IDYES, {u"Error: can't open autolog file"}, kept},
      {"load missing",
       128,
       kept,
       {press(IDYES)},
       folder.path16("missing.txt"),
       IDYES,
       {u"Error: can't read autolog file"},
       kept},
      {"load empty",
       128,
       kept,
       {press(IDYES)},
       folder.path16("empty.txt"),
       IDYES,
       {u"Error: can't read autolog file"},
       kept},
      {"load short",
       128,
       kept,
       {press(IDYES)},
       folder.path16("short.txt"),
       IDYES,
       {u"points read: 3", u"Error: can't read autolog file"},
       {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}},
  };
  // The backend is cleared before each case so its boxes and choosers hold only what that case
  // caused.
  for (const Case& c : cases) {
    backend.clear();
    setLog(c.log);
    backend.actions.assign(c.actions.begin(), c.actions.end());
    backend.chooserAnswers = {c.answer};
    DLGPROC proc = c.dialog == 127 ? AutologSaveDialog : AutologLoadDialog;
    EXPECT_EQ(runDialog(testWindow(), c.dialog, proc), c.result) << c.name;
    EXPECT_EQ(backend.boxes, c.boxes) << c.name;
    expectLog(c.after, c.name);
    // A chooser is expected only when the first action presses Yes; No or no action at all closes
    // the dialog without asking for a file.
    bool asked = !c.actions.empty() && c.actions[0].press == IDYES;
    EXPECT_EQ(backend.choosers.size(), asked ? 1u : 0u) << c.name;
  }
  // Only the "save" case names a real file, and it holds the single kept point.
  EXPECT_EQ(folder.read("saved.txt"), "2:100,10.000000,50.000000,");
}

TEST_F(AutologFiles, ChooserOffersBothFormatsAndTheLastFile) {
  setLog({{1, 2, 3}});
  // Twelve characters copy the text and its terminator into autologPath, the path the first
  // chooser starts from.
  std::copy_n(u"autolog.txt", 12, autologPath);
  backend.actions = {press(IDYES)};
  backend.chooserAnswers = {folder.path16("first.gpx")};
  runDialog(testWindow(), 127, AutologSaveDialog);
  backend.actions = {press(IDYES)};
  runDialog(testWindow(), 128, AutologLoadDialog);
  ASSERT_EQ(backend.choosers.size(), 2u);
  using Filters = std::vector<std::pair<std::u16string, std::u16string>>;
  for (const FileChooserRequest& chooser : backend.choosers) {
    EXPECT_EQ(chooser.title, u"Open File");
    EXPECT_EQ(chooser.filters, (Filters{{u"(*.txt)", u"*.txt"}, {u"(*.gpx)", u"*.gpx"}}));
    EXPECT_EQ(chooser.flags, DWORD(OFN_CREATEPROMPT | OFN_EXPLORER));
  }
  // The second chooser starts from the file the first one saved, so the save updated the last path
  // used.
  EXPECT_EQ(backend.choosers[0].initialPath, u"autolog.txt");
  EXPECT_EQ(backend.choosers[1].initialPath, folder.path16("first.gpx"));
  EXPECT_NE(folder.read("first.gpx").find("<gpx "), std::string::npos);
}

}  // namespace
