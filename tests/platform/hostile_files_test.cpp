// Files no one means to choose but every system has: each reader refuses a
// FIFO, a folder, a socket, and a file too large for what it reads, at once
// and without taking memory for it; each save leaves what is not a regular
// file exactly as it was. Every case runs in a child process, so a reader
// that hangs is stopped by the alarm and its memory is measured alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/autolog_buffer.h"
#include "core/program_state.h"
#include "logs/autolog.h"
#include "logs/journal.h"
#include "logs/log_commands.h"
#include "logs/manual_log.h"
#include "platform/backend.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/script/script.h"
#include "platform/script/transcript.h"
#include "platform/tiled_bitmap.h"
#include "resources/resources.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

enum class Kind { Fifo, Folder, Socket, Empty, Sparse };
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Fifo: return "FIFO";
    case Kind::Folder: return "folder";
    case Kind::Socket: return "socket";
    case Kind::Empty: return "zero bytes";
    case Kind::Sparse: return "2 GB sparse file";
  }
  return "";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The socket stays bound for the child's whole run: its name is a socket
// only while something holds it.
void makeHostile(const std::string& path, Kind kind) {
  switch (kind) {
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; break;
    case Kind::Folder: ASSERT_TRUE(fs::create_directory(path)) << path; break;
    case Kind::Socket: {
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
      ASSERT_EQ(listen(s, 1), 0);
      break;
    }
    case Kind::Empty: put(path, ""); break;
    case Kind::Sparse: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, off_t(2) << 30), 0);
      close(fd);
      break;
    }
  }
}

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The whole program headless on a script whose paths are relative to
// `folder`; the transcript's lines.
Lines runProgram(const std::string& folder, const std::string& text) {
  Script script;
  std::string error;
  if (!parseScript(text, "hostile.kscript", folder, script, error)) return {"script: " + error};
  const std::string transcript = folder + "/transcript.txt";
  if (!transcriptOpen(transcript, error)) return {"transcript: " + error};
  platformStartWithBackend(makeScriptBackend(std::move(script), 320, 240));
  appMain(&kestraResources, nullptr, nullptr, SW_SHOW);
  platformStop();
  Lines lines;
  std::istringstream in(slurp(transcript));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const std::string goodSentence =
    R"(port 0 read "$GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n")";

// One reader: how it is given a file (FILE in the script stands for it),
// what it says when it refuses one, and the kinds it may take as a file
// that is merely empty or full of zeros.
struct Reader {
  const char* name;
  const char* file;    // the hostile file, in the scratch folder
  const char* script;  // run through the program; empty: `direct` instead
  std::function<std::string(const std::string& path)> direct;  // the refusal, or "" when taken
  const char* refusal;
  std::vector<Kind> taken;  // not refused: only no hang and no memory taken
};

const char* const pictureScript = "answer chooser FILE\ncommand 40040\n";
const char* const ndxScript = "answer chooser good.bmp\nanswer chooser FILE\ncommand 40040\n";
// The picture good.bmp, with the hostile file beside it as its georeferencing.
const char* const besidePictureScript = "answer chooser good.bmp\nanswer chooser cancel\ncommand 40040\n";
const char* const autologScript = "answer dialog 128 press 6\nanswer chooser FILE\ncommand 40080\n";
const char* const shapeScript = "answer dialog 129 press 6\nanswer chooser FILE\ncommand 40085\n";
const char* const srtmScript = "answer dialog 130 press 6\nanswer chooser FILE\ncommand 40116\n";

std::string manualScript() {
  return "command 40139\n" + goodSentence + "\ncommand 40027\nanswer dialog 108 press 1008 press 1\n" +
         "answer chooser FILE\ncommand 40030\n";
}

std::string scriptRefusal(const std::string& path) {
  Script script;
  std::string error;
  return loadScript(path, script, error) ? "" : error.substr(0, error.find(path) + path.size());
}

std::string replayRefusal(const std::string& path) {
  portTableConfigure({{0, "replay:" + path}});
  HANDLE port = CreateFileW(u"COM0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return "port 0 open-failed";
  CloseHandle(port);
  return "";
}

std::vector<Reader> readers() {
  const std::vector<Kind> zeros{Kind::Empty, Kind::Sparse};
  const std::string manual = manualScript();
  static std::vector<std::string> keep;
  keep.push_back(manual);
  return {
      {"picture", "map.bmp", pictureScript, nullptr, R"(msgbox "Error" "can't read file")", {}},
      {"ndx", "map.ndx", ndxScript, nullptr, R"(msgbox "Error" "can't read ndx file")", {}},
      {"OziExplorer calibration",
       "map.map",
       ndxScript,
       nullptr,
       R"(msgbox "Error" "can't read ndx file")",
       {}},
      // An empty georeferencing file is no georeferencing: the calibration
      // chooser is asked as for any picture.
      {"world file",
       "good.wld",
       besidePictureScript,
       nullptr,
       R"(msgbox "Error" "can't read georeferencing file good.wld")",
       {Kind::Empty}},
      {"coordinate system (.prj)",
       "good.prj",
       besidePictureScript,
       nullptr,
       R"(msgbox "Error" "can't read georeferencing file good.prj")",
       {Kind::Empty}},
      {"GDAL's .aux.xml",
       "good.bmp.aux.xml",
       besidePictureScript,
       nullptr,
       R"(msgbox "Error" "can't read georeferencing file good.bmp.aux.xml")",
       {Kind::Empty}},
      {"autolog text", "log.txt", autologScript, nullptr, R"(msgbox "Error" "can't read autolog file")", {}},
      {"autolog GPX", "log.gpx", autologScript, nullptr, R"(msgbox "Error" "can't read autolog file")", {}},
      // An empty notebook file is read as no text at all.
      {"manual log",
       "notes.txt",
       keep.back().c_str(),
       nullptr,
       R"(msgbox "Error" "can't read log file")",
       {Kind::Empty}},
      {"shapefile index", "bad.shx", shapeScript, nullptr, R"(msgbox "Error" "can't read shape files")", {}},
      // With a good index, an empty or all-zero main file or table leaves
      // nothing to draw, which is said as well.
      {"shapefile main", "bad.shp", shapeScript, nullptr, R"(msgbox "Error" "can't read shape files")", {}},
      {"shapefile table", "bad.dbf", shapeScript, nullptr, R"(msgbox "Error" "can't read shape files")", {}},
      {"SRTM tile", "N45E006.hgt", srtmScript, nullptr, R"(msgbox "Error" "can't read SRTM file")", {}},
      // An empty script runs nothing.
      {"script", "start.kscript", "", scriptRefusal, "cannot read the script ", {Kind::Empty}},
      // A replay file is streamed: an empty or all-zero one plays as such.
      {"replay", "route.nmea", "", replayRefusal, "port 0 open-failed", zeros},
  };
}

class HostileFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestra-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    umount2((dir + "/mounted").c_str(), MNT_DETACH);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir);
    fs::remove(dir + ".result");
  }

  std::string path(const std::string& leaf) const { return dir + "/" + leaf; }

  // The shapefile set "bad" of good parts, for the one hostile part.
  void goodFiles() const {
    const std::string shapes = std::string(KESTRA_SOURCE_DIR) + "/tests/shapes/fixtures/box.";
    for (const char* ext : {"shp", "shx", "dbf"})
      fs::copy_file(shapes + ext, path(std::string("bad.") + ext));
    fs::copy_file(std::string(KESTRA_SOURCE_DIR) + "/tests/map/fixtures/bmp_24bit.bmp", path("good.bmp"));
  }

  // Runs `body` in a child process under an alarm; its result line comes
  // back through a file. An empty result means the child hung or died.
  std::string isolated(const std::function<std::string()>& body) const {
    const std::string result = dir + ".result";
    fs::remove(result);
    const pid_t child = fork();
    if (child == 0) {
      alarm(20);
      put(result, body());
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "";
    return slurp(result);
  }

  std::string dir;
};

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(HostileFiles, EveryReaderRefusesAtOnceWithoutTakingMemory) {
  // The growth allowed a refused file: a few pages of the program's own. A
  // file taken may make a new canvas for its layer (2048 x 2048, 16 MB),
  // never a copy of itself.
  constexpr long refusedKb = 4 * 1024;
  constexpr long takenKb = 64 * 1024;
  for (const Reader& reader : readers()) {
    for (Kind kind : {Kind::Fifo, Kind::Folder, Kind::Socket, Kind::Empty, Kind::Sparse}) {
      SCOPED_TRACE(std::string(reader.name) + " given a " + kindName(kind));
      TearDown();
      SetUp();
      goodFiles();
      const std::string file = path(reader.file);
      fs::remove(file);
      makeHostile(file, kind);
      const bool taken = std::find(reader.taken.begin(), reader.taken.end(), kind) != reader.taken.end();
      const std::string outcome = isolated([&] {
        // The same steps on a missing file first, so what the program
        // allocates for its window and dialogs is not counted.
        std::string said;
        portTableConfigure({{0, "script"}});
        const std::string missing = path("missing") + fs::path(file).extension().string();
        if (reader.direct) {
          reader.direct(missing);
        } else {
          runProgram(dir, replace(reader.script, "FILE", fs::path(missing).filename().string()));
        }
        const long before = peakKb();
        if (reader.direct) {
          said = reader.direct(file);
        } else {
          said = joined(runProgram(dir, replace(reader.script, "FILE", reader.file)));
        }
        return std::to_string(peakKb() - before) + "\n" + said;
      });
      ASSERT_FALSE(outcome.empty()) << "the reader hung or crashed";
      const long grownKb = std::stol(outcome);
      const std::string said = outcome.substr(outcome.find('\n') + 1);
      if (taken) {
        EXPECT_EQ(said.find(reader.refusal), std::string::npos) << said;
      } else {
        EXPECT_NE(said.find(reader.refusal), std::string::npos) << said;
      }
      EXPECT_LT(grownKb, taken ? takenKb : refusedKb);
      // A refused folder or FIFO is still what it was.
      if (kind == Kind::Fifo) {
        EXPECT_TRUE(fs::is_fifo(file));
      }
      if (kind == Kind::Folder) {
        EXPECT_TRUE(fs::is_directory(file));
      }
    }
  }
}

// What a target looks like on disk, to show it was left exactly as it was.
std::string fingerprint(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  std::string print = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                      std::to_string(st.st_rdev) + " " + std::to_string(st.st_size);
  if (S_ISREG(st.st_mode)) print += " " + slurp(path);
  if (S_ISDIR(st.st_mode))
    for (const auto& entry : fs::directory_iterator(path)) print += " " + entry.path().filename().string();
  return print;
}

TEST_F(HostileFiles, SavesLeaveWhatIsNotARegularFileAsItWas) {
  enum class Target { Fifo, Socket, Device, FullDevice, Folder, ReadOnlyFolder, FullFileSystem };
  struct Save {
    const char* name;
    std::function<bool(const std::string&)> write;
  };
  const Save saves[] = {
      {"autolog",
       [](const std::string& target) {
         autologBuffer.count = 25;
         const std::u16string wide = utf8ToUtf16(target);
         return writeAutologFile(nullptr, wide.c_str());
       }},
      {"manual log",
       [](const std::string& target) {
         const char16_t text[] = u"1) 48.117300 11.516667. ";
         std::copy(std::begin(text), std::end(text), manualLogText);
         const std::u16string wide = utf8ToUtf16(target);
         return writeTextFile(wide.c_str());
       }},
      // The script's screenshot and canvas both write through it.
      {"PNG picture",
       [](const std::string& target) {
         HBITMAP picture = CreateBitmap(16, 8, 1, 32, nullptr);
         const bool written = writeBitmapPng(picture, target);
         DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
         return written;
       }},
      {"PNG of a map read by windows",
       [](const std::string& target) {
         struct Black : TileSource {
           struct Reader : TileReader {
             bool read(int64_t, int64_t, int, int, int outW, int outH, COLORREF* out,
                       size_t stride) override {
               for (int r = 0; r < outH; ++r) std::fill_n(out + size_t(r) * stride, outW, COLORREF(0));
               return true;
             }
           };
           std::unique_ptr<TileReader> newReader() override { return std::make_unique<Reader>(); }
         };
         HBITMAP picture = newTiledBitmap(300, 200, std::make_unique<Black>());
         const bool written = writeBitmapPng(picture, target);
         DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
         return written;
       }},
  };
  for (const Save& save : saves) {
    for (Target target : {Target::Fifo, Target::Socket, Target::Device, Target::FullDevice, Target::Folder,
                          Target::ReadOnlyFolder, Target::FullFileSystem}) {
      SCOPED_TRACE(std::string(save.name) + " over target " + std::to_string(int(target)));
      TearDown();
      SetUp();
      std::string file = path("log.txt");
      switch (target) {
        case Target::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
        case Target::Socket: makeHostile(file, Kind::Socket); break;
        case Target::Device:
        case Target::FullDevice:
          // The same device as /dev/null (or /dev/full); only root may make one.
          if (mknod(file.c_str(), S_IFCHR | 0666, makedev(1, target == Target::Device ? 3 : 7)) != 0) {
            std::printf("skipped the device node: %s\n", std::strerror(errno));
            continue;
          }
          break;
        case Target::Folder:
          fs::create_directory(file);
          put(file + "/inside.txt", "kept");
          break;
        case Target::ReadOnlyFolder: {
          const std::string folder = path("mounted");
          fs::create_directory(folder);
          file = folder + "/log.txt";
          // Root writes into any folder: a read-only mount stops it too.
          if (geteuid() == 0) {
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
              std::printf("skipped the read-only folder: %s\n", std::strerror(errno));
              continue;
            }
            put(file, "old log");
            ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
          } else {
            put(file, "old log");
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
          }
          break;
        }
        case Target::FullFileSystem: {
          const std::string folder = path("mounted");
          fs::create_directory(folder);
          if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::printf("skipped the full file system: %s\n", std::strerror(errno));
            continue;
          }
          file = folder + "/log.txt";
          put(file, "old log");
          // Filled to the last block.
          std::ofstream filler(folder + "/filler", std::ios::binary);
          const std::string block(4096, 'x');
          for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
          break;
        }
      }
      const std::string before = fingerprint(file);
      const std::string folderBefore = fingerprint(fs::path(file).parent_path().string());
      const std::string outcome = isolated([&] { return save.write(file) ? "written" : "refused"; });
      EXPECT_EQ(outcome, "refused");
      EXPECT_EQ(fingerprint(file), before);
      if (target != Target::FullFileSystem) {
        EXPECT_EQ(fingerprint(fs::path(file).parent_path().string()), folderBefore)
            << "a file was left beside it";
      }
    }
  }
}

// The journal holds every recorded point even when the program is killed
// without a chance to save, and the autolog's own Load reads it back.
TEST_F(HostileFiles, AutologJournalSurvivesAKillAndLoadsBack) {
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    closeJournals();
    resetProgramState();
    autologBuffer.interval = 1;
    for (int i = 0; i < 25; ++i) {
      const std::string time = std::to_string(123500 + i);
      recordFix(48.1f + 0.001f * float(i), 11.5f + 0.002f * float(i), time.c_str());
    }
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const std::string journal = dir + "/kestra/autolog-journal.txt";
  ASSERT_TRUE(fs::exists(journal));
  resetProgramState();
  const std::u16string wide = utf8ToUtf16(journal);
  EXPECT_TRUE(readAutologFile(nullptr, wide.c_str()));
  ASSERT_EQ(autologBuffer.count, 25);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(autologBuffer.times[i], float(123500 + i)) << i;
    EXPECT_NEAR(autologBuffer.latitudes[i], 48.1f + 0.001f * float(i), 1e-5) << i;
    EXPECT_NEAR(autologBuffer.longitudes[i], 11.5f + 0.002f * float(i), 1e-5) << i;
  }
  unsetenv("XDG_STATE_HOME");
}

// Each run and each erase begins a new journal; the one before stays as .1.
// A journal that cannot be written is said in the status strip.
TEST_F(HostileFiles, JournalsRotateAndSayWhenTheyCannotBeWritten) {
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  closeJournals();
  journalAutologPoint(1, 2, 3);
  journalManualEntry(u"1) no fix. ");
  closeJournals();  // as a new run
  journalAutologPoint(4, 5, 6);
  journalManualEntry(u"1) no fix. ");
  restartAutologJournal();  // as an erase
  journalAutologPoint(7, 8, 9);
  restartManualLogJournal();
  EXPECT_EQ(slurp(dir + "/kestra/autolog-journal.txt"), "00002:7,8.000000,9.000000,");
  EXPECT_EQ(slurp(dir + "/kestra/autolog-journal.1.txt"), "00002:4,5.000000,6.000000,");
  EXPECT_EQ(slurp(dir + "/kestra/manual-log-journal.txt"), "1) no fix. ");
  EXPECT_EQ(slurp(dir + "/kestra/manual-log-journal.1.txt"), "1) no fix. ");
  EXPECT_STREQ(journalNotice(), "");

  // A folder where the journal should be: said in the strip until the journal
  // starts over.
  closeJournals();
  fs::remove(dir + "/kestra/autolog-journal.txt");
  fs::remove(dir + "/kestra/autolog-journal.1.txt");
  fs::create_directory(dir + "/kestra/autolog-journal.txt");
  journalAutologPoint(1, 2, 3);
  EXPECT_STREQ(journalNotice(), journalFailureNotice);
  EXPECT_EQ(programStatus().notice, journalFailureNotice);
  journalAutologPoint(1, 2, 3);
  EXPECT_EQ(programStatus().notice, journalFailureNotice) << "said once";
  closeJournals();
  EXPECT_STREQ(journalNotice(), "");
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
