/*
 * Drives the manual log dialog through a scripted test backend and checks what it leaves behind:
 * the shared log buffer, the entry counter, the edit box text, message boxes and file chooser
 * requests. SetUp resets the buffer and counter, points both the read and save paths at log.txt
 * and installs a fixed GPS fix text. run() queues the scripted actions, appends an OK press so the
 * dialog always ends, and runs dialog 108. Opening the dialog appends an entry before any scripted
 * action runs, so every expected text starts from that entry unless a clear or a read replaces it.
 */
#include "logs/manual_log.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "logs/log_commands.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_files.h"

namespace {

// Control IDs the backend uses to address the dialog's edit box and its save, read and clear
// buttons.
constexpr int editBox = 1006, saveButton = 1007, readButton = 1008, clearButton = 1009;
using Boxes = std::vector<std::u16string>;

// Builds the string from the global buffer up to its first zero unit, so tests compare the logical
// text rather than the whole array.
std::u16string logText() { return std::u16string(manualLogText); }

// Writes the text plus a terminating zero into a fixed array; the ASSERT_LT keeps room for that
// zero, e.g. capacity 260 takes at most 259 units, and a failing assert returns before anything is
// copied.
void setText(WCHAR* buffer, size_t capacity, const std::u16string& text) {
  ASSERT_LT(text.size(), capacity);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
}
void setLogText(const std::u16string& text) { setText(manualLogText, std::size(manualLogText), text); }
void setFixText(const std::u16string& text) { setText(gpsFix.fixText, std::size(gpsFix.fixText), text); }

class ManualLog : public ::testing::Test {
 protected:
  void SetUp() override {
    manualLogText[0] = 0;
    manualLogEntryCount = 0;
    // Both paths start as the same name so the save and read tests can tell which one a chooser
    // answer replaced.
    setText(manualLogReadPath, 260, u"log.txt");
    setText(manualLogSavePath, 260, u"log.txt");
    // The trailing space belongs to the fix text and so to each entry, which is why two entries
    // run together as "... E. 2) ..." in the expected text.
    setFixText(u"12:35:19 lat 48.1173 N lon 11.5167 E. ");
  }
  // Opens the manual log, runs the actions, then leaves with OK.
  INT_PTR run(std::vector<TestBackend::Action> actions) {
    // The appended IDOK press is what ends the dialog; run returns the dialog's result, IDOK in
    // the plain case.
    backend.actions.assign(actions.begin(), actions.end());
    backend.actions.push_back(press(IDOK));
    return runDialog(testWindow(), 108, ManualLogDialog);
  }
  TestBackend& backend = testBackend();
  ScratchFolder folder{"manual_log"};
};

// Entries are numbered from manualLogEntryCount: clear resets it to zero, so the next entry is
// numbered 1 again, and "no fix" is taken verbatim as the fix text.
TEST_F(ManualLog, EachOpeningAppendsANumberedEntryUntilClear) {
  EXPECT_EQ(run({}), IDOK);
  EXPECT_EQ(backend.shownTexts[editBox], u"1) 12:35:19 lat 48.1173 N lon 11.5167 E. ");
  run({});
  std::u16string two = u"1) 12:35:19 lat 48.1173 N lon 11.5167 E. 2) 12:35:19 lat 48.1173 N lon 11.5167 E. ";
  EXPECT_EQ(backend.shownTexts[editBox], two);
  EXPECT_EQ(logText(), two);

  run({press(clearButton)});
  EXPECT_EQ(backend.shownTexts[editBox], u"");
  EXPECT_EQ(logText(), u"");
  EXPECT_EQ(manualLogEntryCount, 0);
  setFixText(u"no fix");
  run({});
  EXPECT_EQ(logText(), u"1) no fix");
  EXPECT_TRUE(backend.boxes.empty());
}

// The limit is checked on the buffer before the entry: 29999 characters still take one, while at
// 30000 and above the count stays 7, the text is left untouched and one error box appears.
TEST_F(ManualLog, AddsNoEntryOnceTheTextHoldsThirtyThousandCharacters) {
  struct Case {
    size_t length;
    bool added;
  } cases[] = {{29999, true}, {30000, false}, {39000, false}};
  for (const Case& c : cases) {
    backend.clear();
    setLogText(std::u16string(c.length, u'a'));
    manualLogEntryCount = 7;
    run({});
    // With the count preset to 7 the new entry is "8) " plus the fix, e.g. 3 + 38 = 41 units for
    // the SetUp fix.
    size_t entry = 3 + std::u16string(gpsFix.fixText).size();  // "8) " and the fix
    EXPECT_EQ(manualLogEntryCount, c.added ? 8 : 7) << c.length;
    EXPECT_EQ(logText().size(), c.added ? c.length + entry : c.length) << c.length;
    // When no entry is added, the box is expected to be empty rather than showing the full buffer.
    EXPECT_EQ(backend.shownTexts[editBox].size(), c.added ? c.length + entry : 0) << c.length;
    EXPECT_EQ(backend.boxes, c.added ? Boxes{} : Boxes{u"Error: Buffer full, Clear!"}) << c.length;
  }
}

// The typed text replaces the buffer, the chooser answer becomes the save path, and each character
// is written as one byte.
TEST_F(ManualLog, SaveTakesTheBoxTextAndWritesLatin1) {
  backend.chooserAnswers = {folder.path16("saved.txt")};
  // An emoji is one character in two UTF-16 units; a lone half stays one unit.
  const std::u16string typed = u"caf\u00E9\r\n\u20AC 5 \U0001F697\u0100\xFF.\xD83D.";
  // Typing replaces the box contents, and pressing save copies them into the buffer before
  // writing, which the next check confirms.
  run({type(editBox, typed), press(saveButton)});
  EXPECT_EQ(logText(), typed);
  // Beyond Latin-1 a character has no byte of its own: one "?" each.
  EXPECT_EQ(folder.read("saved.txt"), "caf\xE9\r\n? 5 ??\xFF.?.");
  // One save opens exactly one chooser; its title, its initial path taken from manualLogSavePath,
  // its flags and its two filters are all fixed.
  ASSERT_EQ(backend.choosers.size(), 1u);
  const FileChooserRequest& chooser = backend.choosers[0];
  EXPECT_EQ(chooser.title, u"Open File");
  EXPECT_EQ(chooser.initialPath, u"log.txt");
  EXPECT_EQ(chooser.flags, DWORD(OFN_CREATEPROMPT | OFN_EXPLORER));
  using Filters = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(chooser.filters, (Filters{{u"(*.txt)", u"*.txt"}, {u"(*.ndx)", u"*.ndx"}}));
  EXPECT_TRUE(backend.boxes.empty());
  // Only the save path takes the chosen file; the read path keeps its SetUp value.
  EXPECT_EQ(std::u16string(manualLogSavePath), folder.path16("saved.txt"));
  EXPECT_EQ(std::u16string(manualLogReadPath), u"log.txt");
}

// Typed text reaches the buffer only through save; leaving with OK keeps just the entry added on
// opening.
TEST_F(ManualLog, OkLeavesUnsavedTypingOutOfTheBuffer) {
  run({type(editBox, u"typed")});
  EXPECT_EQ(logText(), u"1) 12:35:19 lat 48.1173 N lon 11.5167 E. ");
}

// Each byte of the file is taken as one Latin-1 character, so 0x80 becomes U+0080; clearing before
// the read empties the buffer, so the result is the file alone and the unsaved typing is dropped.
TEST_F(ManualLog, ReadAppendsTheFileAndShowsTheBuffer) {
  folder.write("latin1.txt", "caf\xE9 \x80\xFF");
  backend.chooserAnswers = {folder.path16("latin1.txt")};
  run({press(clearButton), type(editBox, u"typed, not saved"), press(readButton)});
  EXPECT_EQ(backend.shownTexts[editBox], u"caf\u00E9 \u0080\u00FF");
  EXPECT_EQ(logText(), u"caf\u00E9 \u0080\u00FF");
  ASSERT_EQ(backend.choosers.size(), 1u);
  // Reading asks for a file that already exists, unlike saving, which prompts to create one.
  EXPECT_EQ(backend.choosers[0].flags, DWORD(OFN_FILEMUSTEXIST | OFN_EXPLORER));
  EXPECT_EQ(std::u16string(manualLogReadPath), folder.path16("latin1.txt"));

  // Saved again, the bytes come back unchanged.
  ASSERT_TRUE(writeTextFile(folder.path16("again.txt").c_str()));
  EXPECT_EQ(folder.read("again.txt"), "caf\xE9 \x80\xFF");
}

TEST_F(ManualLog, ReadFailuresKeepTheBufferAndRefreshTheBox) {
  // 29000 characters and the entry leave room for 10958 more.
  folder.write("big.txt", std::string(10959, 'b'));
  // A one-byte-too-long file is refused with the same message as a missing one, while a cancelled
  // chooser (empty answer) gets its own message.
  struct Case {
    const char* name;
    std::u16string answer;
    std::u16string box;
  } cases[] = {
      {"cancelled", u"", u"Error: can't open log file"},
      {"missing", folder.path16("missing.txt"), u"Error: can't read log file"},
      {"too long", folder.path16("big.txt"), u"Error: can't read log file"},
  };
  for (const Case& c : cases) {
    backend.clear();
    setLogText(std::u16string(29000, u'a'));
    manualLogEntryCount = 0;
    backend.chooserAnswers = {c.answer};
    run({type(editBox, u"typed"), press(readButton)});
    // Every failure case keeps the entry added on opening and puts the buffer back into the box,
    // dropping the typed text.
    std::u16string withEntry = std::u16string(29000, u'a') + u"1) 12:35:19 lat 48.1173 N lon 11.5167 E. ";
    EXPECT_TRUE(logText() == withEntry) << c.name;
    EXPECT_TRUE(backend.shownTexts[editBox] == withEntry) << c.name;
    EXPECT_EQ(backend.boxes, Boxes{c.box}) << c.name;
  }
  // The entry appended on opening brings 29000 to 29041, so a file of 10958 bytes fills the text
  // to exactly 39999 units, the most the buffer takes.
  folder.write("fits.txt", std::string(10958, 'b'));
  backend.chooserAnswers = {folder.path16("fits.txt")};
  setLogText(std::u16string(29000, u'a'));
  run({press(readButton)});
  EXPECT_EQ(logText().size(), 39999u);
  EXPECT_EQ(backend.shownTexts[editBox].size(), 39999u);
}

// appendTextFile appends at the buffer's first zero and stops at the file's first zero byte, so
// the result is "01234" plus "ab", with "cd" dropped and the old "6789" overwritten.
TEST_F(ManualLog, ReadingStopsAtTheFirstZeroByte) {
  folder.write("zero.txt", std::string("ab\0cd", 5));
  setLogText(u"0123456789");
  manualLogText[5] = 0;  // a shorter text over an older, longer one
  ASSERT_TRUE(appendTextFile(folder.path16("zero.txt").c_str()));
  EXPECT_EQ(logText(), u"01234ab");
}

// A chooser answer inside a folder that does not exist makes the write fail with one error box;
// after backend.clear() no answer is queued, so the chooser is cancelled and no box appears.
TEST_F(ManualLog, SaveFailureIsReported) {
  backend.chooserAnswers = {folder.path16("no/such/folder/log.txt")};
  run({press(saveButton)});
  EXPECT_EQ(backend.boxes, Boxes{u"Error: can't write log file"});
  backend.clear();
  run({press(saveButton)});  // cancelled: no message
  EXPECT_TRUE(backend.boxes.empty());
}

}  // namespace
