// Files: dispositions, replace-on-complete writes and the whole-file read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/utf8.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

class Files : public testing::Test {
 protected:
  // Paths are the platform's UTF-16 form, so each name goes through the same conversion that
  // `CreateFileW` must undo.
  std::u16string name(const std::string& leaf) const { return folder.path16(leaf); }
  void put(const std::string& leaf, const std::string& content) const {
    ASSERT_TRUE(folder.write(leaf, content));
  }
  std::string get(const std::string& leaf) const { return folder.read(leaf); }
  // Only the named files are in the folder: no temporary file left over.
  size_t entries() const {
    // Counts every entry, so a temporary file left by a replacement raises the count above the
    // number of named files.
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  // Share mode 0 and no template file; failure shows as `INVALID_HANDLE_VALUE`, which is what each
  // caller checks.
  HANDLE create(const std::string& leaf, DWORD access, DWORD disposition) const {
    return CreateFileW(name(leaf).c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  static bool write(HANDLE file, const std::string& text) {
    DWORD written = 0;
    // A short write counts as a failure, not only a false return, so a partly written buffer is
    // caught.
    return WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  }

  // Members initialise in declaration order, so `folder` must stay above `dir`, which asks it for
  // its path.
  ScratchFolder folder{"files"};
  const fs::path dir{folder.path()};
};

TEST_F(Files, CreateAlwaysReplacesTheOldFileOnlyWhenClosed) {
  put("log.txt", "old contents");
  HANDLE file = create("log.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(write(file, "new "));
  ASSERT_TRUE(write(file, "contents"));
  EXPECT_EQ(get("log.txt"), "old contents");  // a reader meanwhile still sees the old file
  EXPECT_TRUE(CloseHandle(file));
  // Only the close makes the new text the file's content, and the single entry shows no temporary
  // file is left.
  EXPECT_EQ(get("log.txt"), "new contents");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(Files, AFailedWriteLeavesTheOldFile) {
  put("log.txt", "the previous log");
  ::chmod((dir / "log.txt").c_str(), 0640);
  HANDLE file = create("log.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(write(file, "a first part"));
  // A file size limit makes the next write fail as a full disk would.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  // "a first part" is 12 bytes, so with a 16-byte limit the 4096-byte write goes past it and
  // fails.
  tight.rlim_cur = 16;
  // Past the limit the kernel sends SIGXFSZ, which would end the test process; ignored, the write
  // returns an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tight);
  const bool wrote = write(file, std::string(4096, 'x'));
  // The limit and the handler are restored before any assertion, so later writes and test output
  // are not cut short.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(wrote);
  // The close still reports the earlier failure, and the old file with its 0640 mode stays in
  // place.
  ASSERT_TRUE(write(file, "later writes succeed but do not count"));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(get("log.txt"), "the previous log");
  EXPECT_EQ(fs::status(dir / "log.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(entries(), 1u);
}

// A handle the program never closed is settled when it ends: the finished
// file replaces the old one and no temporary file is left.
TEST_F(Files, UnclosedReplacementIsSettledAtExit) {
  put("log.txt", "old");
  // The block runs in a child process that leaves through `std::exit`, so exit-time handlers run
  // with the handle still open.
  EXPECT_EXIT(
      {
        HANDLE file = create("log.txt", GENERIC_WRITE, CREATE_ALWAYS);
        write(file, "new");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(get("log.txt"), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(Files, ReplacementKeepsTheFilesPermissions) {
  put("keep.txt", "x");
  ::chmod((dir / "keep.txt").c_str(), 0604);
  HANDLE file = create("keep.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(write(file, "y"));
  ASSERT_TRUE(CloseHandle(file));
  // The replacement is a new file, yet it takes on the mode 0604 set before it was opened.
  EXPECT_EQ(fs::status(dir / "keep.txt").permissions(), fs::perms(0604));
}

TEST_F(Files, Dispositions) {
  put("there.txt", "abc");
  struct Case {
    const char* leaf;
    DWORD access;
    DWORD disposition;
    bool opens;
  };
  // 99 is no valid disposition; an empty leaf names the scratch folder itself, which is not opened
  // as a file.
  const Case cases[] = {
      {"there.txt", GENERIC_READ, OPEN_EXISTING, true},
      {"missing.txt", GENERIC_READ, OPEN_EXISTING, false},
      {"there.txt", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, false},
      {"new.txt", GENERIC_WRITE, CREATE_NEW, true},
      {"there.txt", GENERIC_WRITE, OPEN_ALWAYS, true},
      {"made.txt", GENERIC_WRITE, OPEN_ALWAYS, true},
      {"fresh.txt", GENERIC_WRITE, CREATE_ALWAYS, true},
      {"there.txt", GENERIC_READ, 99, false},
      {"no/such/folder.txt", GENERIC_WRITE, CREATE_ALWAYS, false},
      {"", GENERIC_READ, OPEN_EXISTING, false},  // the folder itself
      {"", GENERIC_WRITE, CREATE_ALWAYS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    HANDLE file = create(c.leaf, c.access, c.disposition);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
  }
  EXPECT_EQ(get("there.txt"), "abc");
  EXPECT_TRUE(fs::exists(dir / "made.txt"));
  EXPECT_TRUE(fs::exists(dir / "fresh.txt"));
  // Only there.txt, new.txt, made.txt and fresh.txt: a refused open creates nothing.
  EXPECT_EQ(entries(), 4u);
  // A null name and an empty name are each refused rather than opening anything.
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(Files, ReadSizeAndUtf16Names) {
  const std::string leaf = "r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x97\xBA.txt";  // é and a map emoji
  put(leaf, "0123456789");
  // The same name written in UTF-16: the emoji becomes a surrogate pair, which must map back to
  // the four UTF-8 bytes.
  const std::u16string wide = name("") + u"r\u00e9sum\u00e9 \U0001F5FA.txt";
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Set to 7 so the check shows `GetFileSize` writes the high word as 0 rather than leaving it
  // alone.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 10u);
  EXPECT_EQ(high, 0u);
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
  EXPECT_EQ(read, 4u);
  // After 4 of the 10 bytes only 6 remain, so a request for 16 returns 6.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(std::string(buffer, read), "456789");
  // At end of file the read succeeds with 0 bytes instead of failing.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);                                    // end of file
  EXPECT_FALSE(WriteFile(file, "x", 1, &read, nullptr));  // opened for reading only
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, InvalidHandlesAreRefused) {
  // Starts at 5 so the check shows a refused read sets the count to 0.
  DWORD n = 5;
  char byte = 0;
  DCB dcb{};
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_FALSE(ReadFile(bad, &byte, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(bad, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_FALSE(GetCommState(bad, &dcb));
    EXPECT_FALSE(SetCommState(bad, &dcb));
    EXPECT_FALSE(PurgeComm(bad, PURGE_RXCLEAR));
  }
  // A plain file has no port settings.
  put("plain.txt", "");
  HANDLE file = create("plain.txt", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(GetCommState(file, &dcb));
  // A null DCB on a plain file is refused as well.
  EXPECT_FALSE(GetCommState(file, nullptr));
  CloseHandle(file);
}

TEST_F(Files, WholeFileReadEndsWithAZeroByte) {
  put("data.txt", std::string("3:12,4.5,", 9));
  FileImage image;
  ASSERT_TRUE(readWholeFile(name("data.txt").c_str(), image));
  ASSERT_EQ(image.size, 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data), 9), "3:12,4.5,");
  // The zero byte sits at `data[size]`, one past the file's contents.
  EXPECT_EQ(image.data[9], 0);
  // Reading again into the same image replaces the block.
  put("empty.txt", "");
  // An empty file still gets a block holding just the zero byte, so `data` is not null.
  ASSERT_TRUE(readWholeFile(name("empty.txt").c_str(), image));
  EXPECT_EQ(image.size, 0u);
  ASSERT_NE(image.data, nullptr);
  EXPECT_EQ(image.data[0], 0);
}

TEST_F(Files, WholeFileReadFailsOnAMissingFileOrAFolder) {
  FileImage image;
  EXPECT_FALSE(readWholeFile(name("missing.hgt").c_str(), image));
  // A failed read leaves `data` null.
  EXPECT_EQ(image.data, nullptr);
  // `name("")` is the scratch folder, which the read refuses.
  EXPECT_FALSE(readWholeFile(name("").c_str(), image));
  EXPECT_FALSE(readWholeFile(nullptr, image));
}

TEST_F(Files, WholeFileReadRefusesAFileOverItsLimitBeforeReading) {
  put("log.txt", std::string(1001, 'x'));
  FileImage image;
  // The limit lets through a file exactly at it: 1001 bytes fail against 1000 and pass against
  // 1001.
  EXPECT_FALSE(readWholeFile(name("log.txt").c_str(), image, 1000));
  EXPECT_EQ(image.data, nullptr);
  EXPECT_TRUE(readWholeFile(name("log.txt").c_str(), image, 1001));
}

// A view ends with a zero byte like a whole-file read, also when the file
// fills its last page exactly; writes to it never reach the file.
TEST_F(Files, MappedFileEndsWithAZeroByteAndStaysPrivate) {
  const long page = sysconf(_SC_PAGESIZE);
  // Sizes 0, 5, one page and three pages: at whole pages the zero byte at `view[size]` lies past
  // the file's last page.
  for (size_t size : {size_t(0), size_t(5), size_t(page), size_t(3 * page)}) {
    put("set.shp", std::string(size, 'a'));
    // Starts at 1 so the empty file proves the size is written as 0.
    DWORD mapped = 1;
    BYTE* view = mapWholeFile(name("set.shp").c_str(), &mapped);
    ASSERT_NE(view, nullptr) << size;
    ASSERT_EQ(mapped, size);
    if (size > 0) {
      EXPECT_EQ(view[size - 1], 'a');
      // The later read of the file still finds all 'a', so this write stays in the view.
      view[0] = 'b';
    }
    EXPECT_EQ(view[size], 0) << size;
    EXPECT_TRUE(unmapWholeFile(view));
    EXPECT_EQ(get("set.shp"), std::string(size, 'a'));
  }
  EXPECT_FALSE(unmapWholeFile(nullptr));
  DWORD mapped = 0;
  EXPECT_EQ(mapWholeFile(name("missing.shp").c_str(), &mapped), nullptr);
  put("big.shp", std::string(100, 'a'));
  // 100 bytes over a limit of 99 yields no view.
  EXPECT_EQ(mapWholeFile(name("big.shp").c_str(), &mapped, 99), nullptr);
}

// A file cut short under its view: the pages it lost read as zeros and the
// view says so; the pages it kept, and other views, read as before.
TEST_F(Files, MappedFileCutShortReadsZerosAndSaysSo) {
  const long page = sysconf(_SC_PAGESIZE);
  put("cut.shp", std::string(size_t(4 * page), 'a'));
  put("kept.shp", std::string(size_t(page), 'k'));
  DWORD cutSize = 0, keptSize = 0;
  BYTE* cut = mapWholeFile(name("cut.shp").c_str(), &cutSize);
  BYTE* kept = mapWholeFile(name("kept.shp").c_str(), &keptSize);
  ASSERT_NE(cut, nullptr);
  ASSERT_NE(kept, nullptr);
  // Four pages cut to one page and 10 bytes: offset page+5 keeps its data, and pages two to four
  // are gone.
  ASSERT_EQ(truncate(utf16ToUtf8(name("cut.shp")).c_str(), page + 10), 0);
  EXPECT_EQ(cut[page + 5], 'a');
  // Reading kept data does not raise the flag; only the read at 3*page+1, in a lost page, does.
  EXPECT_FALSE(mappedFileCutShort(cut));
  EXPECT_EQ(cut[3 * page + 1], 0);
  EXPECT_TRUE(mappedFileCutShort(cut));
  EXPECT_EQ(cut[2 * page], 0);
  EXPECT_EQ(cut[4 * page], 0);
  EXPECT_EQ(kept[page - 1], 'k');
  EXPECT_FALSE(mappedFileCutShort(kept));
  EXPECT_TRUE(unmapWholeFile(cut));
  EXPECT_TRUE(unmapWholeFile(kept));
  // Once unmapped, the pointer no longer reports a cut.
  EXPECT_FALSE(mappedFileCutShort(cut));
}

TEST(Memory, LocalAllocZeroFillsOnRequest) {
  // `LMEM_ZEROINIT` asks for zeros, checked over all 4096 bytes.
  auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, 4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0);
  // `LocalFree` gives back null when it frees the block, and also for a null pointer.
  EXPECT_EQ(LocalFree(block), nullptr);
  // A zero-byte `LPTR` request still returns a pointer that can be freed.
  void* empty = LocalAlloc(LPTR, 0);
  EXPECT_NE(empty, nullptr);
  LocalFree(empty);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
