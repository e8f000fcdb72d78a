// The recorded track: its GPX text, a file that stays valid GPX whatever
// system call the writer is stopped at, and the recorder that takes every
// fix and every byte to the disk from a thread of its own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/utc_time.h"
#include "logs/autolog_format.h"
#include "logs/gpx_track.h"
#include "logs/gpx_write.h"
#include "logs/recording.h"
#include "logs/track_file.h"
#include "platform/utf8.h"
#include "tests/support/gpx_check.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Converts a civil UTC time to milliseconds since 1970 via daysFromCivil; the int64_t factor keeps
// the seconds product out of int range, e.g. 12:35:19 is 45319 s, 45319000 ms.
int64_t utc(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds = 0) {
  return daysFromCivil(year, month, day) * millisecondsADay +
         ((hours * 60 + minutes) * 60 + seconds) * int64_t(1000) + milliseconds;
}

const int64_t mayDay = utc(2024, 5, 1, 12, 35, 19);

// A fix `seconds` after 12:35:19 on 1 May 2024, each a new one for the recorder.
FixDetail fixAt(double seconds, double latitude = 48.1173, double longitude = 11.516667) {
  // The static serial is incremented on every call, so no two fixAt results share a serial across
  // the test run.
  static uint32_t serial = 1000;
  FixDetail fix;
  fix.serial = ++serial;
  fix.complete = true;
  fix.latitude = latitude;
  fix.longitude = longitude;
  // Fractions of a second survive as milliseconds, e.g. 0.25 s adds 250.
  fix.utcMilliseconds = mayDay + int64_t(seconds * 1000);
  fix.dateFromReceiver = true;
  std::strcpy(fix.altitude, "545.4");
  std::strcpy(fix.hdop, "0.9");
  fix.satellites = 8;
  return fix;
}

// Builds count point lines for the seconds from through from + count - 1, each at a latitude
// raised by 1e-4 per second so the points differ when compared.
std::string pointsText(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) appendGpxTrackPoint(fixAt(i, 48.0 + i * 1e-4), text);
  return text;
}

// Lists the matching file names sorted, so date-named files come in time order; a missing folder
// gives an empty list through the ignored error code instead of an exception.
std::vector<std::string> filesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ------------------------------------------------------------ the GPX text

TEST(GpxTrack, WritesEachFixAsOnePointLine) {
  // Each case edits a fix made by fixAt(0) and gives the expected line; an empty line means
  // appendGpxTrackPoint must return false and append nothing.
  struct Case {
    const char* what;
    std::function<void(FixDetail&)> change;
    const char* line;  // "" when the fix is not written
  } cases[] = {
      {"everything the point carries", [](FixDetail&) {},
       "<trkpt lat=\"48.117300\" lon=\"11.516667\"><ele>545.4</ele><time>2024-05-01T12:35:19Z</time>"
       "<sat>8</sat><hdop>0.9</hdop></trkpt>\n"},
      {"ten decimals and a fraction of a second",
       [](FixDetail& f) {
         f.latitude = -37.3910979507;
         f.longitude = -122.0377;
         // With positionDecimals 10 both coordinates print ten decimals; empty altitude and hdop
         // and satellites -1 drop their elements, and the 250 ms print as .25.
         f.positionDecimals = 10;
         f.utcMilliseconds += 250;
         f.altitude[0] = f.hdop[0] = 0;
         f.satellites = -1;
       },
       "<trkpt lat=\"-37.3910979507\" "
       "lon=\"-122.0377000000\"><time>2024-05-01T12:35:19.25Z</time></trkpt>\n"},
      {"longitude 180 as its twin -180", [](FixDetail& f) { f.longitude = 180.0; },
       "<trkpt lat=\"48.117300\" lon=\"-180.000000\"><ele>545.4</ele><time>2024-05-01T12:35:19Z</time>"
       "<sat>8</sat><hdop>0.9</hdop></trkpt>\n"},
      {"texts that are not numbers are left out",
       [](FixDetail& f) {
         // Texts that fail the number check drop ele and hdop, while sat remains.
         std::strcpy(f.altitude, "1e5");
         std::strcpy(f.hdop, "<b>");
       },
       "<trkpt lat=\"48.117300\" lon=\"11.516667\"><time>2024-05-01T12:35:19Z</time><sat>8</sat></trkpt>\n"},
      {"not complete", [](FixDetail& f) { f.complete = false; }, ""},
      {"off the globe", [](FixDetail& f) { f.latitude = 90.5; }, ""},
      {"not a number", [](FixDetail& f) { f.longitude = std::nan(""); }, ""},
  };
  for (const Case& c : cases) {
    FixDetail fix = fixAt(0);
    c.change(fix);
    std::string text;
    EXPECT_EQ(appendGpxTrackPoint(fix, text), c.line[0] != 0) << c.what;
    EXPECT_EQ(text, c.line) << c.what;
  }
}

// Stems use the whole second: mayDay + 999 still gives 123519, and -1000 ms gives the last second
// of 1969, so negative times round down rather than toward zero.
TEST(GpxTrack, FilesAreNamedByTheirFirstFix) {
  struct Case {
    int64_t time;
    const char* stem;
  } cases[] = {
      {mayDay, "2024-05-01_123519"},
      {mayDay + 999, "2024-05-01_123519"},
      {utc(1999, 12, 31, 23, 59, 59), "1999-12-31_235959"},
      {utc(2024, 2, 29, 0, 0, 0), "2024-02-29_000000"},
      {-1000, "1969-12-31_235959"},
  };
  for (const Case& c : cases) EXPECT_EQ(utcFileStem(c.time), c.stem);
  // The header's metadata time drops the 999 ms as well.
  EXPECT_NE(gpxTrackHeader(mayDay + 999).find("<metadata><time>2024-05-01T12:35:19Z</time></metadata>"),
            std::string::npos);
}

// ------------------------------------------------------------ the file on disk

class TrackFiles : public testing::Test {
 protected:
  // Returns the path of the first .gpx by name, or an empty string when there is none.
  std::string gpx() const {
    const auto names = filesIn(dir, ".gpx");
    return names.empty() ? "" : dir + "/" + names.front();
  }
  ScratchFolder folder{"track-file"};
  // These members are initialised in declaration order after folder, which they rely on.
  const std::string dir{folder.path()};
  const std::u16string dir16{utf8ToUtf16(dir)};
  const std::string header{gpxTrackHeader(mayDay)};
};

// Where the writer is stopped, and how much of a write it had done.
int stopAt = -1;
// cutTo 0 halves the write; otherwise that many bytes are left off its end.
DWORD cutTo = 0;
// armed is set once a shortened write has been let through, so the next hook call kills the
// process after that partial write.
bool cutting = false, armed = false;

// Installed as the track file hook, which gets each call's index and, for writes, a pointer to the
// length. At stopAt it either kills at once or, when cutting, shortens the write and arms a kill
// for the following call.
void stopHere(int call, DWORD* writeLength) {
  if (armed) kill(getpid(), SIGKILL);
  if (call != stopAt) return;
  if (cutting && writeLength) {
    *writeLength = cutTo == 0 ? *writeLength / 2 : *writeLength - cutTo;
    armed = true;
    return;
  }
  kill(getpid(), SIGKILL);
}

std::vector<bool> writesSeen;  // for each call of an update: a write
// Records, for each call index the hook sees, whether it was a write; the vector's size ends up as
// the number of calls the update made.
void countCalls(int call, DWORD* writeLength) {
  writesSeen.resize(size_t(call) + 1);
  writesSeen[size_t(call)] = writeLength != nullptr;
}

// Each update is stopped (by SIGKILL) before each of its calls, and in the
// middle of each of its writes; the file left is valid GPX holding the
// points from before the update or those from after it, nothing between.
TEST_F(TrackFiles, EveryStopLeavesValidGpxWithTheOldOrTheNewPoints) {
  // first goes into the new file, more is small and many is large, matching the update names
  // below.
  const std::string first = pointsText(0, 3), more = pointsText(3, 2), many = pointsText(5, 120);
  struct Update {
    const char* what;
    std::function<void(TrackFile&)> before;
    std::function<void(TrackFile&)> update;
  };
  const std::u16string where = dir16;
  const std::string head = header;
  auto create = [&](TrackFile& t) { ASSERT_TRUE(createTrackFile(t, where, "track", head + first)); };
  const Update updates[] = {
      {"begin the file", [](TrackFile&) {}, create},
      {"add points in the reserve", create, [&](TrackFile& t) { ASSERT_TRUE(appendTrackFile(t, more)); }},
      {"add more points than the reserve holds", create,
       [&](TrackFile& t) { ASSERT_TRUE(appendTrackFile(t, many)); }},
      {"finish the file",
       [&](TrackFile& t) {
         create(t);
         ASSERT_TRUE(appendTrackFile(t, more));
       },
       [](TrackFile& t) { ASSERT_TRUE(finishTrackFile(t)); }},
  };
  for (const Update& u : updates) {
    SCOPED_TRACE(u.what);
    // Unstopped: the points before and after, and how many calls it makes.
    folder.fresh(".");
    TrackFile track;
    u.before(track);
    // Before the file exists there are no old points, so only the updated set can be accepted.
    const std::vector<std::string> old = gpx().empty() ? std::vector<std::string>{} : gpxPoints(gpx());
    writesSeen.clear();
    // The counting hook only records calls, so this run also yields the reference result.
    setTrackFileHook(countCalls);
    u.update(track);
    setTrackFileHook(nullptr);
    closeTrackFile(track);
    const std::vector<bool> writes = writesSeen;
    ASSERT_EQ(gpxProblems(gpx()), "");
    const std::vector<std::string> updated = gpxPoints(gpx());
    ASSERT_GT(updated.size(), 0u);

    // For every call index, and for writes also for the two cut sizes, a forked child repeats
    // before and update and is killed there; the parent then checks what is on disk.
    for (int call = 0; call < int(writes.size()); ++call) {
      for (int cut : {-1, 0, 1}) {  // stopped before the call; in a write, after half or all but a byte
        if (cut >= 0 && !writes[size_t(call)]) continue;
        // The folder is emptied for each attempt, so the child's before() starts from nothing, as
        // in the reference run.
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
        // Each stop runs in its own process, so SIGKILL ends only the child and the hook globals
        // set there never reach the parent.
        const pid_t child = fork();
        if (child == 0) {
          TrackFile t;
          u.before(t);
          stopAt = call;
          cutting = cut >= 0;
          cutTo = DWORD(cut);
          setTrackFileHook(stopHere);
          u.update(t);
          // Reached only if the hook never killed, which the parent's signal check then reports.
          _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "call " << call;
        const std::string file = gpx();
        // When the update creates the file, a stop before the name exists leaves no file, which is
        // acceptable.
        if (file.empty() && old.empty()) continue;  // stopped before the name was there
        ASSERT_FALSE(file.empty()) << "call " << call;
        EXPECT_EQ(gpxProblems(file), "") << "call " << call << " cut " << cut;
        const std::vector<std::string> points = gpxPoints(file);
        EXPECT_TRUE(points == old || points == updated)
            << "call " << call << " cut " << cut << ": " << points.size() << " points";
      }
    }
  }
}

// One point followed by twenty batches of 100 (starting at 1, 101, up to 1901) gives 2001 points;
// the reserve is measured from the last "<?kestra " marker to the end.
TEST_F(TrackFiles, TheReserveGrowsWithTheTrackAndGoesWhenItIsFinished) {
  TrackFile track;
  ASSERT_TRUE(createTrackFile(track, dir16, "track", header + pointsText(0, 1)));
  for (int i = 1; i < 2000; i += 100) ASSERT_TRUE(appendTrackFile(track, pointsText(i, 100)));
  const std::string file = gpx();
  const std::string text = readFile(file);
  const size_t reserve = text.size() - text.rfind("<?kestra ");
  EXPECT_LE(reserve * 2, text.size()) << "at most a third of the file waits in reserve";
  EXPECT_EQ(gpxPoints(file).size(), 2001u);
  // The program's own autolog load reads it too, reserve and all.
  auto read = std::make_unique<AutologFileData>();
  // The autolog parser must accept the file while the reserve is still in it.
  ASSERT_TRUE(parseAutologGpx(text.c_str(), *read));
  EXPECT_EQ(read->pointsInFile, 2001);
  ASSERT_TRUE(finishTrackFile(track));
  const std::string finished = readFile(file);
  // After finishing, the closing tags follow the last point directly, with no marker left before
  // </trkseg>.
  EXPECT_TRUE(finished.ends_with("</trkpt>\n</trkseg>\n</trk>\n</gpx>\n"));
  EXPECT_EQ(finished.find("?>\n</trkseg>"), std::string::npos);
  EXPECT_EQ(gpxProblems(file), "");
  EXPECT_EQ(gpxPoints(file).size(), 2001u);
  // Exactly one file remains beside nothing else, so finishing leaves no temporary copy.
  EXPECT_EQ(filesIn(dir, ".tmp").size() + filesIn(dir, ".gpx").size(), 1u) << "no copy left beside it";
}

// An existing track.gpx is left untouched and the new file gets the _2 suffix; once closed,
// appending fails.
TEST_F(TrackFiles, ATakenNameGetsANumber) {
  ASSERT_TRUE(writeFile(dir + "/track.gpx", "someone else's"));
  TrackFile track;
  ASSERT_TRUE(createTrackFile(track, dir16, "track", header + pointsText(0, 1)));
  EXPECT_EQ(utf16ToUtf8(track.path), dir + "/track_2.gpx");
  EXPECT_EQ(readFile(dir + "/track.gpx"), "someone else's");
  closeTrackFile(track);
  EXPECT_FALSE(appendTrackFile(track, pointsText(1, 1)));
}

// ------------------------------------------------------------ the recorder

class TrackRecording : public testing::Test {
 protected:
  // XDG_DATA_HOME points at the scratch folder, so recordings land under tracks() and nmea();
  // resetRecordings clears the recorder between tests.
  void SetUp() override {
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    resetRecordings();
  }
  void TearDown() override {
    resetRecordings();
    // Detaches any tmpfs a test mounted over the data folder, then restores the data home the
    // other tests use.
    umount2(data.c_str(), MNT_DETACH);
    setenv("XDG_DATA_HOME", KESTRA_BINARY_DIR "/test-data", 1);
  }
  std::string tracks() const { return data + "/kestra/tracks"; }
  std::string nmea() const { return data + "/kestra/nmea"; }

  ScratchFolder folder{"recording"};
  const std::string data{folder.fresh("data")};
};

// The duplicate and the same-second fix from another talker are dropped and the incomplete fix is
// skipped, giving six points on day one (0, 1, 61, 122, 123, 100) in four segments: from the
// start, after the 61 s gap before 122, after startTrackSegment, and after time runs back.
TEST_F(TrackRecording, SegmentsBeginAfterGoAndAfterAGapAndEachDayHasItsFile) {
  const FixDetail first = fixAt(0);
  recordTrackFix(first);
  recordTrackFix(first);  // the same fix offered twice
  FixDetail otherTalker = fixAt(0, 50.0);
  recordTrackFix(otherTalker);  // another talker's GGA of the same second
  recordTrackFix(fixAt(1));
  recordTrackFix(fixAt(61));  // 60 s without a fix: still the same segment
  recordTrackFix(fixAt(122));
  startTrackSegment();
  recordTrackFix(fixAt(123));
  recordTrackFix(fixAt(100));  // time running back, as when a replay starts over
  FixDetail incomplete = fixAt(200);
  incomplete.complete = false;
  recordTrackFix(incomplete);
  // 86400 - 45319 seconds after 12:35:19 is 00:00:00 on 2 May, which opens the second day's file.
  recordTrackFix(fixAt(86400 - 45319));  // midnight
  // Lets the writer thread catch up before the files are read.
  waitForRecordings();

  ASSERT_EQ(filesIn(tracks(), ".gpx"),
            (std::vector<std::string>{"2024-05-01_123519.gpx", "2024-05-02_000000.gpx"}));
  const std::string day1 = tracks() + "/2024-05-01_123519.gpx", day2 = tracks() + "/2024-05-02_000000.gpx";
  for (const std::string& file : {day1, day2}) EXPECT_EQ(gpxProblems(file), "") << file;
  EXPECT_EQ(gpxPoints(day1).size(), 6u);
  EXPECT_EQ(gpxSegments(day1), 4);
  EXPECT_NE(gpxPoints(day1).front().find("<time>2024-05-01T12:35:19Z</time>"), std::string::npos);
  ASSERT_EQ(gpxPoints(day2).size(), 1u);
  EXPECT_NE(gpxPoints(day2).front().find("<time>2024-05-02T00:00:00Z</time>"), std::string::npos);
  // The day's file is finished when the next begins; the last one at the end of the run.
  EXPECT_TRUE(readFile(day1).ends_with("</trkpt>\n</trkseg>\n</trk>\n</gpx>\n"));
  EXPECT_FALSE(readFile(day2).ends_with("</trkpt>\n</trkseg>\n</trk>\n</gpx>\n"));
  finishRecordings();
  EXPECT_TRUE(readFile(day2).ends_with("</trkpt>\n</trkseg>\n</trk>\n</gpx>\n"));
}

// A first fix dated by a wrong system clock (before the receiver's first
// RMC) takes the receiver's date from the fix after it.
TEST_F(TrackRecording, TheFirstFixTakesTheDateOfTheReceiver) {
  // 366 days back from 1 May 2024 is 1 May 2023, as the third case's file name shows.
  const int64_t aYear = 366 * millisecondsADay;
  const int64_t beforeMidnight = utc(2024, 5, 1, 23, 59, 59), midnight = utc(2024, 5, 2, 0, 0, 0);
  struct Case {
    const char* what;
    int64_t first, second;  // the system's date for the first, the receiver's (or not) for the second
    bool secondFromReceiver;
    std::vector<std::string> files;
    const char* firstTime;
  } cases[] = {
      {"a clock a year behind",
       mayDay - aYear,
       mayDay + 1000,
       true,
       {"2024-05-01_123519.gpx"},
       "2024-05-01T12:35:19Z"},
      {"just before midnight, the receiver's date just after",
       beforeMidnight,
       midnight,
       true,
       {"2024-05-01_235959.gpx", "2024-05-02_000000.gpx"},
       "2024-05-01T23:59:59Z"},
      {"no RMC at all: the system's date stays",
       mayDay - aYear,
       mayDay - aYear + 1000,
       false,
       {"2023-05-01_123519.gpx"},
       "2023-05-01T12:35:19Z"},
  };
  // Each case resets the recorder and the data folder, records a first fix not dated by the
  // receiver and a second that may be, and finishes the files; the expected names and first time
  // show which date the first point ends up with.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRecordings();
    folder.fresh("data");
    FixDetail first = fixAt(0), second = fixAt(1);
    first.dateFromReceiver = false;
    first.utcMilliseconds = c.first;
    second.dateFromReceiver = c.secondFromReceiver;
    second.utcMilliseconds = c.second;
    recordTrackFix(first);
    recordTrackFix(second);
    finishRecordings();
    ASSERT_EQ(filesIn(tracks(), ".gpx"), c.files);
    std::vector<std::string> points;
    for (const std::string& file : c.files)
      for (const std::string& point : gpxPoints(tracks() + "/" + file)) points.push_back(point);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NE(points[0].find(std::string("<time>") + c.firstTime), std::string::npos) << points[0];
  }
}

// Switching off finishes the open file and the fix while off is dropped; the next fix opens a new
// file named by its own time, 123521.
TEST_F(TrackRecording, TheSwitchFinishesTheFileAndTheNextFixBeginsANewOne) {
  EXPECT_TRUE(trackRecordingOn());
  recordTrackFix(fixAt(0));
  setTrackRecording(false);
  recordTrackFix(fixAt(1));
  setTrackRecording(true);
  recordTrackFix(fixAt(2));
  waitForRecordings();
  const auto files = filesIn(tracks(), ".gpx");
  ASSERT_EQ(files, (std::vector<std::string>{"2024-05-01_123519.gpx", "2024-05-01_123521.gpx"}));
  EXPECT_EQ(gpxPoints(tracks() + "/" + files[0]).size(), 1u);
  EXPECT_EQ(gpxPoints(tracks() + "/" + files[1]).size(), 1u);
  EXPECT_TRUE(readFile(tracks() + "/" + files[0]).ends_with("</trk>\n</gpx>\n"));
}

TEST_F(TrackRecording, TheNmeaLogKeepsEveryByteAndGoesOnInANewFileAtItsLimit) {
  recordNmeaBytes("$GPGGA,1*00\r\n", 13);  // off at start-up
  EXPECT_FALSE(nmeaRecordingOn());
  setNmeaRecording(true);
  // A 100-byte limit fits three 30-byte lines per file, so 360 bytes need four files, each ending
  // on a line break even though the 7-byte blocks cut lines across calls.
  setNmeaFileLimit(100);
  std::string sent;
  for (int i = 0; i < 12; ++i) {
    // Lines of 30 bytes, cut across reads as a port cuts them.
    const std::string line = "$GPXXX," + std::string(18, char('a' + i)) + "*00\r\n";
    sent += line;
  }
  for (size_t at = 0; at < sent.size(); at += 7) {
    const std::string block = sent.substr(at, 7);
    recordNmeaBytes(block.data(), DWORD(block.size()));
  }
  waitForRecordings();
  // Bytes handed over after recording is switched off reach no file.
  setNmeaRecording(false);
  recordNmeaBytes("$GPGGA,2*00\r\n", 13);
  finishRecordings();
  std::string logged;
  const auto files = filesIn(nmea(), ".nmea");
  ASSERT_EQ(files.size(), 4u);
  for (const std::string& name : files) {
    const std::string text = readFile(nmea() + "/" + name);
    EXPECT_LE(text.size(), 100u) << name;
    EXPECT_TRUE(text.ends_with("\r\n")) << name;
    logged += text;
  }
  EXPECT_EQ(logged, sent);
}

// What was handed over a second before the kill is on the disk.
TEST_F(TrackRecording, EveryPointUpToTheLastSecondSurvivesAKill) {
  // The child hands over 30 fixes and 30 NMEA lines, waits 1.8 s and kills itself without any
  // finishing call; the parent expects all 30 points in valid GPX and all 330 bytes in one NMEA
  // file.
  const pid_t child = fork();
  if (child == 0) {
    setNmeaRecording(true);
    for (int i = 0; i < 30; ++i) {
      recordTrackFix(fixAt(i, 48.0 + i * 1e-4));
      recordNmeaBytes("$GPGGA*00\r\n", 11);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string file = tracks() + "/2024-05-01_123519.gpx";
  EXPECT_EQ(gpxProblems(file), "");
  EXPECT_EQ(gpxPoints(file).size(), 30u);
  const auto logs = filesIn(nmea(), ".nmea");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(readFile(nmea() + "/" + logs[0]).size(), 30u * 11);
}

// A folder that cannot be made, a full disk, a read-only one: one notice in
// the status strip, the run goes on, and what waited is written once the
// disk takes it again.
TEST_F(TrackRecording, AFolderOrDiskThatRefusesGivesOneNoticeAndLosesNothing) {
  // Each refusal gets a fresh data folder; Full and ReadOnly need a 64 KiB tmpfs, and the case is
  // skipped where the mount fails, e.g. without the right to mount.
  enum class Refusal { NotAFolder, Full, ReadOnly };
  for (Refusal refusal : {Refusal::NotAFolder, Refusal::Full, Refusal::ReadOnly}) {
    SCOPED_TRACE(int(refusal));
    resetRecordings();
    umount2(data.c_str(), MNT_DETACH);
    folder.fresh("data");
    if (refusal != Refusal::NotAFolder && mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k") != 0) {
      std::printf("skipped a refusing disk: %s\n", std::strerror(errno));
      continue;
    }
    fs::create_directories(tracks());
    fs::create_directories(nmea());
    switch (refusal) {
      case Refusal::NotAFolder:
        fs::remove(tracks());
        // A plain file at the tracks path stops the tracks folder from being made while the NMEA
        // folder still works, so the notice names only the track.
        ASSERT_TRUE(writeFile(tracks(), "a file where the folder goes"));
        break;
      case Refusal::Full: {
        std::string block(4096, 'x');
        FILE* filler = std::fopen((data + "/filler").c_str(), "wb");
        // Writes 4 KiB blocks until one falls short, filling the 64 KiB tmpfs.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
        break;
      }
      case Refusal::ReadOnly:
        ASSERT_EQ(mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
        break;
    }
    setNmeaRecording(true);
    for (int i = 0; i < 5; ++i) {
      recordTrackFix(fixAt(i));
      recordNmeaBytes("$GPGGA*00\r\n", 11);
    }
    waitForRecordings();
    const std::string expected =
        refusal == Refusal::NotAFolder ? "track not written" : "track and NMEA log not written";
    EXPECT_STREQ(recordingNotice(), expected.c_str());
    EXPECT_NE(programStatus().notice.find(expected), std::string::npos);
    // Further fixes while the disk refuses keep the same notice.
    for (int i = 5; i < 10; ++i) recordTrackFix(fixAt(i));
    waitForRecordings();
    EXPECT_STREQ(recordingNotice(), expected.c_str());

    // The disk takes them again.
    switch (refusal) {
      case Refusal::NotAFolder: fs::remove(tracks()); break;
      case Refusal::Full: fs::remove(data + "/filler"); break;
      case Refusal::ReadOnly:
        ASSERT_EQ(mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT, "size=64k"), 0);
        break;
    }
    // Once the disk takes writes again, one more fix gets all eleven held points written and
    // clears the notice.
    recordTrackFix(fixAt(10));
    waitForRecordings();
    EXPECT_STREQ(recordingNotice(), "");
    const std::string file = tracks() + "/2024-05-01_123519.gpx";
    EXPECT_EQ(gpxProblems(file), "");
    EXPECT_EQ(gpxPoints(file).size(), 11u);
  }
}

// Names written into GPX: markup escaped, UTF-8 kept, a stray byte taken as
// Latin-1, control characters and the two non-characters left out.
TEST(GpxText, EveryNameBecomesWellFormedXml) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Caf\xC3\xA9 & <Bar> \"1\"", "Caf\xC3\xA9 &amp; &lt;Bar&gt; &quot;1&quot;"},
      {"Caf\xE9", "Caf\xC3\xA9"},
      {"\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x9A\x97", "\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x9A\x97"},
      {"a\x01"
       "b\tc\n",
       "ab\tc\n"},
      {"x\xEF\xBF\xBEy", "x\xC3\xAF\xC2\xBF\xC2\xBEy"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"\xE5\x8C", "\xC3\xA5\xC2\x8C"},
  };
  // appendGpxText appends to out, so a fresh string per case compares only that input's result.
  for (const Case& c : cases) {
    std::string out;
    appendGpxText(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

}  // namespace
