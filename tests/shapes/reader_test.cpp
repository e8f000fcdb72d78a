// Reading shapefile sets: the file names, the index tests and their messages,
// the record walk, and files that are short or lie.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "app/app.h"
#include "core/command_ids.h"
#include "core/gps_fix.h"
#include "core/shell_state.h"
#include "resources/resources.h"
#include "shape_test_support.h"
#include "shapes/shape_commands.h"
#include "shapes/shape_render.h"
#include "shapes/shape_style.h"

using namespace shapetest;

namespace {

// Fixture for the loader tests. The map globals are reset before and after each test. load()
// passes no window and a widened copy of the path to loadShapeLayer, and returns whether the layer
// loaded.
class ReaderTest : public ::testing::Test {
 protected:
  // A 512-pixel canvas: the middle of a square layer is at (256, 256).
  void SetUp() override {
    resetMapState();
    // resetMapState undoes this setting, so any test that resets state partway through sets the
    // scale again before its next load.
    shapeSettings.canvasScale = 0.5f;
  }
  void TearDown() override { resetMapState(); }
  bool load(const std::string& path) { return loadShapeLayer(nullptr, widen(path).c_str()); }
  // takeLog returns the messages shown since the previous call. Tests drain it after steps whose
  // output they don't check, so the next expectation sees only new messages.
  TestBackend& backend = testBackend();
  // Each fresh() call gives a new directory, so cases in one loop never see each other's files.
  ScratchFolder scratch{"shapes"};
};

const std::string noImage = "Shapefile: No image file loaded. Creating new empty 2048x2048 image";
const std::string dbfWarning =
    "Shapefile Warning: Warning! DBF record size does not match! Files may be corrupt!";
const std::string walkWarning = "Shapefile Warning: Warning! shp or shx file is wrong!";

// The count is passed separately from the string. Counts 0 and 1 must leave the bytes unchanged,
// and with an odd count the middle byte stays in place, as "abc" becomes "cba".
TEST(ReverseBytes, SwapsEndsTowardTheMiddle) {
  struct Case {
    int count;
    std::string in, out;
  } cases[] = {{4, "\x01\x02\x03\x04", "\x04\x03\x02\x01"}, {3, "abc", "cba"}, {1, "a", "a"}, {0, "", ""}};
  for (Case c : cases) {
    reverseBytes(c.count, reinterpret_cast<unsigned char*>(c.in.data()));
    EXPECT_EQ(c.in, c.out);
  }
}

TEST_F(ReaderTest, IndexAndTableNamesReplaceTheLastThreeCharacters) {
  std::string dir = scratch.fresh("names");
  // copySet copies the fixture set into dir under the stem ROADS and returns the path of the main
  // file, here ROADS.SHP.
  std::string roads = copySet(dir, "ROADS", "ROADS.SHP");
  EXPECT_TRUE(load(roads));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});

  // Siblings are found in any letter case, the exact name first.
  std::filesystem::rename(dir + "/ROADS.shx", dir + "/ROADS.SHX");
  std::filesystem::rename(dir + "/ROADS.dbf", dir + "/roads.DBF");
  resetMapState();
  EXPECT_TRUE(load(roads));
  // Both ROADS.shx (a good copy) and ROADS.SHX (garbage) now exist. The load succeeding shows that
  // the exact-case name ROADS.shx is chosen over the other spelling.
  std::filesystem::copy_file(dir + "/ROADS.SHX", dir + "/ROADS.shx");
  writeFile(dir + "/ROADS.SHX", "not an index");
  resetMapState();
  EXPECT_TRUE(load(roads));
  EXPECT_EQ(backend.takeLog(), (std::vector<std::string>{noImage, noImage}));

  // A missing one is named.
  std::filesystem::remove(dir + "/roads.DBF");
  // The message names the derived lower-case extension, ROADS.dbf, not the file's spelling before
  // it was removed.
  EXPECT_FALSE(load(roads));
  EXPECT_EQ(
      backend.takeLog(),
      std::vector<std::string>{"Shape file: can't find ROADS.dbf (in any letter case) beside the shp file"});
  std::filesystem::remove(dir + "/ROADS.shx");
  std::filesystem::remove(dir + "/ROADS.SHX");
  // The table is still missing at this point, yet only the index is named. So the index is looked
  // for before the table, and its failure ends the load first.
  EXPECT_FALSE(load(roads));
  EXPECT_EQ(
      backend.takeLog(),
      std::vector<std::string>{"Shape file: can't find ROADS.shx (in any letter case) beside the shp file"});

  // A two-letter extension still loses three characters: a.sh opens ashx and adbf.
  std::filesystem::copy_file(fixture("box.shp"), dir + "/a.sh");
  std::filesystem::copy_file(fixture("box.shx"), dir + "/ashx");
  std::filesystem::copy_file(fixture("box.dbf"), dir + "/adbf");
  EXPECT_TRUE(load(dir + "/a.sh"));
  // A set with no main file fails. Its message is left in the log and not checked.
  EXPECT_FALSE(load(dir + "/missing.shp"));
}

// Byte 24 of the index holds the file length in 16-bit words, and the record count comes from it
// as (2 × length − 100) / 8, truncated. For example, 47 gives −6 / 8 = 0 records and loads, while
// 46 gives −8 / 8 = −1 and is refused. 1024000050 gives exactly 256,000,000. Eight more bytes
// gives one record over the limit and is refused. The box table has three rows, so every count
// that loads also brings the table warning.
TEST_F(ReaderTest, IndexLengthGivesTheRecordCount) {
  struct Case {
    int32_t length;
    bool loads, drawn;
    std::vector<std::string> messages;
  } cases[] = {
      {50, true, false, {noImage, dbfWarning}},  // header only: nothing walked, the rest still runs
      {47, true, false, {noImage, dbfWarning}},
      {46, false, false, {"Shape file: Wrong SHP record size!"}},
      {0, false, false, {"Shape file: Wrong SHP record size!"}},
      {1024000050, true, true, {noImage, dbfWarning}},  // 256,000,000 records, the limit
      {1024000054, false, false, {"Shape file: Wrong SHP record size!"}},
      {INT32_MIN, false, false, {"Shape file: Wrong SHP record size!"}},
  };
  for (const Case& c : cases) {
    resetMapState();
    shapeSettings.canvasScale = 0.5f;
    std::string dir = scratch.fresh("length");
    std::string path = copySet(dir, "box");
    std::string shx = readFile(dir + "/box.shx");
    // putBig32 writes big-endian, the byte order of the header's length field.
    putBig32(shx, 24, c.length);
    writeFile(dir + "/box.shx", shx);
    EXPECT_EQ(load(path), c.loads) << c.length;
    EXPECT_EQ(backend.takeLog(), c.messages) << c.length;
    // mapLoaded is 1 exactly when the load reports success, and stays 0 after every refusal.
    EXPECT_EQ(mapCanvas.mapLoaded, c.loads ? 1 : 0) << c.length;
    if (c.loads) {
      // At the limit the count far exceeds the records really in the file, yet the real ones are
      // still drawn. With the header-only counts nothing is drawn.
      EXPECT_EQ(litPixels(0, 0, 512, 512) > 0, c.drawn) << c.length;
    }
  }
}

TEST_F(ReaderTest, WrongFileCodeIsRefused) {
  // The two four-byte values overwrite the file code at the start of the index. The three-byte
  // value becomes the whole index, too short to hold the code. Each case gets the same header
  // message and leaves no map.
  for (std::string spoilt : {std::string("\x00\x00\x27\x0B", 4), std::string("\x0A\x27\x00\x00", 4),
                             std::string("\x00\x00\x27", 3)}) {
    std::string dir = scratch.fresh("code");
    std::string path = copySet(dir, "box");
    std::string shx = readFile(dir + "/box.shx");
    if (spoilt.size() == 3) {
      shx = spoilt;  // shorter than the file code
    } else {
      shx.replace(0, 4, spoilt);
    }
    writeFile(dir + "/box.shx", shx);
    EXPECT_FALSE(load(path));
    EXPECT_EQ(backend.takeLog(), std::vector<std::string>{"Shape file: Wrong SHX header!"});
    EXPECT_EQ(mapCanvas.mapLoaded, 0);
  }
}

TEST_F(ReaderTest, TableCountMismatchWarnsOnceAndDraws) {
  std::string dir = scratch.fresh("dbfcount");
  std::string path = copySet(dir, "box");
  std::string dbf = readFile(dir + "/box.dbf");
  // Byte 4 of a dBASE header is the record count, little-endian. Setting it to 4 makes the table
  // disagree with the index's 3. The result is only a warning, and drawing still happens.
  putLittle32(dbf, 4, 4);  // one more than the index
  writeFile(dir + "/box.dbf", dbf);
  EXPECT_TRUE(load(path));
  EXPECT_EQ(backend.takeLog(), (std::vector<std::string>{noImage, dbfWarning}));
  EXPECT_EQ(canvasPixel(256, 256), RGB(255, 255, 255));  // the middle point's marker
}

TEST_F(ReaderTest, WrongSecondOffsetWarnsOnceAndDrawingGoesOn) {
  std::string dir = scratch.fresh("offset");
  std::string path = copySet(dir, "box");
  std::string shx = readFile(dir + "/box.shx");
  // Index entries start at byte 100 and take 8 bytes each, so byte 108 is the second record's
  // offset. Moving it one word makes it disagree with the record's real place. That warns once,
  // and the middle marker is still drawn.
  putBig32(shx, 108, big32(shx, 108) + 1);
  writeFile(dir + "/box.shx", shx);
  EXPECT_TRUE(load(path));
  EXPECT_EQ(backend.takeLog(), (std::vector<std::string>{noImage, walkWarning}));
  EXPECT_EQ(canvasPixel(256, 256), RGB(255, 255, 255));
}

TEST_F(ReaderTest, NullAndMultiPatchRecordsAreWalkedOver) {
  SetWriter w;
  w.box[0] = 0, w.box[1] = 0, w.box[2] = 8, w.box[3] = 8;
  // The records are null content, then type 31 (MultiPatch) followed by zero bytes, then one
  // point. Only the point is drawable. The first two are stepped over without any message.
  w.records = {nullContent(), little32(31) + std::string(60, '\0'), pointContent(4, 4)};
  w.fields = {{"id", 8}};
  w.rows = {{"null"}, {"patch"}, {"point"}};
  std::string path = w.write(scratch.fresh("types"), "types");
  EXPECT_TRUE(load(path));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});
  // Only the point's marker is on the canvas.
  EXPECT_EQ(canvasPixel(256, 256), RGB(255, 255, 255));
  // The count inside a small square around the middle equals the count for the whole canvas, so
  // nothing outside the point's marker was lit.
  EXPECT_EQ(litPixels(246, 246, 267, 267), litPixels(0, 0, 512, 512));

  // A layer of nothing but such records makes no canvas.
  resetMapState();
  w = SetWriter{};
  w.records = {nullContent(), little32(31) + std::string(60, '\0')};
  w.fields = {{"id", 8}};
  w.rows = {{"null"}, {"patch"}};
  // With no drawable record, the load is refused with its own message, and no canvas is made.
  EXPECT_FALSE(load(w.write(scratch.fresh("types"), "types")));
  EXPECT_EQ(backend.takeLog(),
            std::vector<std::string>{"Shapefile: Nothing in this layer can be drawn: its shapes are "
                                     "empty, MultiPatch or of unknown types."});
  EXPECT_EQ(mapCanvas.mapLoaded, 0);
}

// The Z and M forms carry X, Y where the plain forms do, then heights and
// measures; each draws exactly the pixels of its plain form.
TEST_F(ReaderTest, ZAndMShapesDrawLikeTheirPlainForms) {
  auto withTail = [](std::string content, size_t values) {
    // Each appended value is 8 bytes of filler. Only its length matters, because the pixels must
    // match the plain form whatever the heights and measures hold.
    return content + std::string(8 * values, '\x7f');
  };
  std::vector<XY> line = {{1, 1}, {7, 2}, {4, 7}};
  auto plainLayer = [&](int kind, int type) {
    // Kinds 1, 3, 5 and 8 are point, polyline, polygon and multipoint. Adding 10 or 20 gives the Z
    // or M type code. The multipoint content has its leading type field overwritten with that
    // code.
    switch (kind) {
      case 1: return little32(type) + littleDouble(4) + littleDouble(4);
      case 8: return withTail(multiPointContent(line).replace(0, 4, little32(type)), 0);
      default: return partsContent(type, {0}, line);
    }
  };
  for (int kind : {1, 3, 5, 8}) {
    std::vector<COLORREF> plain;
    // Form 0 must run first, because it records the pixels the Z and M forms are compared with.
    for (int form : {0, 10, 20}) {
      resetMapState();
      shapeSettings.canvasScale = 0.5f;
      SetWriter w;
      std::string content = plainLayer(kind, kind + form);
      // Z: a range and one height per point (and a measure range and
      // measures); M: a range and one measure per point.
      size_t points = kind == 1 ? 1 : line.size();
      // For example, a Z polyline of 3 points gains 4 + 2 × 3 = 10 doubles: a Z range, 3 heights,
      // an M range and 3 measures. A Z point gains 2 doubles: one height and one measure.
      if (form == 10) content = withTail(content, kind == 1 ? 2 : 4 + 2 * points);
      if (form == 20) content = withTail(content, kind == 1 ? 1 : 2 + points);
      w.records = {content};
      w.fields = {{"id", 2}};
      w.rows = {{"1"}};
      ASSERT_TRUE(load(w.write(scratch.fresh("zm"), "zm"))) << kind + form;
      backend.takeLog();
      if (form == 0) {
        plain = mapCanvas.pictureDc->bitmap->pixels;
        EXPECT_GT(litPixels(0, 0, 512, 512), 0) << kind;
      } else {
        // The whole pixel vector is compared, so the Z and M forms must be identical to the plain
        // form, not just similar.
        EXPECT_TRUE(mapCanvas.pictureDc->bitmap->pixels == plain) << kind + form;
      }
    }
  }
}

TEST_F(ReaderTest, ShortAndLyingFilesNeverReadPastTheirEnd) {
  // Each spoils a good set in one way; the load must end with the stated outcome.
  struct Case {
    const char* what;
    std::function<void(SetWriter&)> spoil;
    bool loads;
  };
  // The good set has a two-part polyline, a point and a two-point multipoint. Its first record's
  // content starts at byte 108, after the 100-byte header and an 8-byte record header.
  auto grid = [](SetWriter& w) {
    w.records = {partsContent(3, {0, 2}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}), pointContent(5, 5),
                 multiPointContent({{6, 6}, {7, 7}})};
    w.fields = {{"name", 12}, {"F_CODE_DES", 20}};
    w.rows = {{"a", "Road"}, {"b", "Water"}, {"c", "Trees"}};
    w.build();
  };
  // Offsets into the first record: 104 is the content length (big-endian), 108 + 36 is the part
  // count, 108 + 40 the point count, and 108 + 44 and 108 + 48 the two part starts. The last
  // record ends with two 16-byte points after its 4-byte count. The table has a 32-byte header and
  // two 32-byte field descriptors, then a terminator byte. Its header length sits at bytes 8–9 and
  // its record length at bytes 10–11.
  Case cases[] = {
      {"main file cut inside a record", [](SetWriter& w) { w.shp.resize(w.shp.size() - 20); }, true},
      {"main file header only", [](SetWriter& w) { w.shp.resize(100); }, false},
      {"empty main file", [](SetWriter& w) { w.shp.clear(); }, true},
      {"index cut after its header but claiming all", [](SetWriter& w) { w.shx.resize(100); }, true},
      {"index claims many more records", [](SetWriter& w) { putBig32(w.shx, 24, 1000000050); }, true},
      {"content length past the end", [](SetWriter& w) { putBig32(w.shp, 104, 0x7FFFFFFF); }, true},
      {"negative content length", [](SetWriter& w) { putBig32(w.shp, 104, -4); }, false},
      {"zero-length records", [](SetWriter& w) { putBig32(w.shp, 104, 0); }, false},
      {"huge part count", [](SetWriter& w) { putLittle32(w.shp, 108 + 36, 0x7FFFFFFF); }, true},
      {"negative part count", [](SetWriter& w) { putLittle32(w.shp, 108 + 36, -3); }, true},
      {"huge point count", [](SetWriter& w) { putLittle32(w.shp, 108 + 40, 0x7FFFFFFF); }, true},
      {"part index past the points", [](SetWriter& w) { putLittle32(w.shp, 108 + 48, 1000); }, true},
      {"negative part index", [](SetWriter& w) { putLittle32(w.shp, 108 + 44, -1000); }, true},
      {"multipoint count past the record",
       [](SetWriter& w) { putLittle32(w.shp, w.shp.size() - 32 - 4, 0x40000000); }, true},
      {"table cut in its header", [](SetWriter& w) { w.dbf.resize(20); }, true},
      {"table cut in a descriptor", [](SetWriter& w) { w.dbf.resize(40); }, true},
      {"table without records", [](SetWriter& w) { w.dbf.resize(32 + 64 + 1); }, true},
      {"table header length past the end",
       [](SetWriter& w) {
         w.dbf[8] = char(0xFF);
         w.dbf[9] = char(0xFF);
       },
       true},
      {"table record length huge",
       [](SetWriter& w) {
         w.dbf[10] = char(0xFF);
         w.dbf[11] = char(0xFF);
       },
       true},
      {"empty table", [](SetWriter& w) { w.dbf.clear(); }, true},
      {"empty index", [](SetWriter& w) { w.shx.clear(); }, false},
  };
  // Each case starts from a freshly built grid, so spoils never stack. The log is drained
  // unchecked, and only the load's outcome is compared.
  for (const Case& c : cases) {
    resetMapState();
    shapeSettings.canvasScale = 0.5f;
    SetWriter w;
    grid(w);
    c.spoil(w);
    std::string path = w.write(scratch.fresh("lying"), "lying");
    EXPECT_EQ(load(path), c.loads) << c.what;
    backend.takeLog();
  }
}

// Another program truncating the main file or the table while a large layer
// loads: the load fails as on a bad file (or, cut after it was read, draws);
// nothing dies of the signal a shrunken mapped file sends.
TEST_F(ReaderTest, FilesCutShortWhileTheLayerLoadsNeverKillTheProgram) {
  SetWriter w;
  w.box[2] = w.box[3] = 1.0;
  w.fields = {{"name", 12}};
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // 20,000 ten-point roads, from a fixed seed, make the load long enough for a truncation to land
  // while it is still running.
  for (int i = 0; i < 20000; ++i) {
    std::vector<XY> points;
    for (int k = 0; k < 10; ++k) points.push_back({unit(random), unit(random)});
    w.records.push_back(partsContent(3, {0}, points));
    w.rows.push_back({"road " + std::to_string(i)});
  }
  w.build();
  const std::string base = scratch.path("cut");
  for (const char* ext : {"shp", "shx", "dbf"})
    ASSERT_TRUE(writeFile(base + "." + ext, ext == std::string("shp")   ? w.shp
                                            : ext == std::string("shx") ? w.shx
                                                                        : w.dbf));
  for (const char* cut : {"shp", "dbf"}) {
    SCOPED_TRACE(cut);
    const std::string path = base + "." + cut;
    const std::string whole = cut == std::string("shp") ? w.shp : w.dbf;
    // The load runs in a forked child, so a fatal signal ends only the child. The parent reads the
    // outcome from the exit status.
    const pid_t child = fork();
    if (child == 0) {
      // A child that hangs is killed by SIGALRM after 60 seconds. That shows up below as a signal,
      // which fails the test.
      alarm(60);
      std::mt19937 delays(7);
      for (int round = 0; round < 12; ++round) {
        resetMapState();
        shapeSettings.canvasScale = 0.5f;
        writeFile(path, whole);
        const auto delay = std::chrono::microseconds(delays() % 20000);
        // Each round cuts after a delay of up to 20 ms and keeps less than half the file. Both
        // values come from a fixed seed, so the rounds repeat from run to run.
        const off_t keep = off_t(delays() % (whole.size() / 2));
        std::thread cutter([&] {
          std::this_thread::sleep_for(delay);
          truncate(path.c_str(), keep);
        });
        // Whether this load succeeds is not checked: depending on when the cut lands, it may fail
        // or draw.
        load(base + ".shp");
        cutter.join();
      }
      // _exit ends the child without running the test framework's exit handlers, which belong to
      // the parent.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // On failure, the message gives the signal's name, or the exit code when the child exited with
    // a nonzero status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                : "exit " + std::to_string(WEXITSTATUS(status)));
  }
}

TEST_F(ReaderTest, RecordCountAtTheLimitWithATinyMainFileEndsQuickly) {
  SetWriter w;
  w.records = {pointContent(4, 4)};
  w.fields = {{"name", 4}};
  w.rows = {{"x"}};
  w.build();
  // The index claims the full 256,000,000 records, but the main file holds one. The load still
  // succeeds, warns only about the table's single row, and draws that point.
  putBig32(w.shx, 24, 256000000 * 4 + 50);
  std::string path = w.write(scratch.fresh("limit"), "limit");
  EXPECT_TRUE(load(path));
  EXPECT_EQ(backend.takeLog(), (std::vector<std::string>{noImage, dbfWarning}));
  EXPECT_EQ(canvasPixel(256, 256), RGB(255, 255, 255));
}

TEST_F(ReaderTest, ConfirmationDialogAndChooser) {
  // IDYES, IDNO and a closed dialog end it with 6, 7 and 2, the usual dialog result codes.
  shellState.instance = &kestraResources;
  std::string dir = scratch.fresh("dialog");
  std::string good = copySet(dir, "box");
  const std::string chooser = "chooser Open File (*.shp)|*.shp| from ";
  struct Case {
    const char* what;
    std::vector<int> presses;
    std::vector<std::u16string> answers;  // u"" cancels
    std::vector<std::string> shown;
    bool loaded;
  } cases[] = {
      {"No", {IDNO}, {}, {"dialog 129 open", "dialog 129 end 7"}, false},
      {"closed", {}, {}, {"dialog 129 open", "dialog 129 end 2"}, false},
      {"Yes, chooser cancelled",
       {IDYES},
       {u""},
       {"dialog 129 open", chooser + "home.shp", "Error: can't find shape files", "dialog 129 end 6"},
       false},
      {"Yes, a set that is not there",
       {IDYES},
       {widen(dir + "/none.shp")},
       {"dialog 129 open", chooser + "home.shp", "Error: can't read shape files", "dialog 129 end 6"},
       false},
      {"Yes, a good set; the chooser starts from the last name",
       {IDYES},
       {widen(good)},
       {"dialog 129 open", chooser + dir + "/none.shp", noImage, "dialog 129 end 6"},
       true},
  };
  for (const Case& c : cases) {
    // The fix flag is set before every case, and every outcome, including No and closing the
    // dialog, clears it.
    gpsFix.hasFix = 1;
    for (int id : c.presses) backend.actions.push_back(press(id));
    backend.chooserAnswers.assign(c.answers.begin(), c.answers.end());
    handleCommand(nullptr, IDM_SHAPE_LOAD);
    EXPECT_EQ(backend.takeLog(), c.shown) << c.what;
    EXPECT_EQ(mapCanvas.mapLoaded, c.loaded ? 1 : 0) << c.what;
    EXPECT_EQ(gpsFix.hasFix, 0) << c.what;
  }
  // After the last case, the remembered path is the good set's name.
  EXPECT_EQ(std::u16string(shapePath), widen(good));
}

}  // namespace
