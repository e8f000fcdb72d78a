#include "logs/manual_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gps/gps_fix.h"
#include "test_files.h"

namespace {

constexpr int clearButton = 1009;

std::u16string logText() { return std::u16string(manualLogText); }

void setLogText(const std::u16string& text) {
  ASSERT_LT(text.size(), std::size(manualLogText));
  std::copy(text.begin(), text.end(), manualLogText);
  manualLogText[text.size()] = 0;
}

class ManualLog : public ::testing::Test {
 protected:
  void SetUp() override {
    manualLogText[0] = 0;
    manualLogEntryCount = 0;
    std::u16string fix = u"12:35:19 lat 48.1173 N lon 11.5167 E. ";
    std::copy(fix.begin(), fix.end(), gpsFix.fixText);
    gpsFix.fixText[fix.size()] = 0;
  }
  void open() { ManualLogDialog(nullptr, WM_INITDIALOG, 0, 0); }
  void press(int id) { ManualLogDialog(nullptr, WM_COMMAND, WPARAM(id), 0); }
  TestFolder folder{"manual_log"};
};

TEST_F(ManualLog, EachOpeningAppendsANumberedEntryUntilClear) {
  open();
  EXPECT_EQ(logText(), u"1) 12:35:19 lat 48.1173 N lon 11.5167 E. ");
  open();
  EXPECT_EQ(logText(), u"1) 12:35:19 lat 48.1173 N lon 11.5167 E. 2) 12:35:19 lat 48.1173 N lon 11.5167 E. ");
  EXPECT_EQ(manualLogEntryCount, 2);
  press(clearButton);
  EXPECT_EQ(logText(), u"");
  EXPECT_EQ(manualLogEntryCount, 0);
  std::u16string noFix = u"no fix";
  std::copy(noFix.begin(), noFix.end(), gpsFix.fixText);
  gpsFix.fixText[noFix.size()] = 0;
  open();
  EXPECT_EQ(logText(), u"1) no fix");
}

TEST_F(ManualLog, AddsNoEntryOnceTheTextHoldsThirtyThousandCharacters) {
  struct Case {
    size_t length;
    bool added;
  } cases[] = {{29999, true}, {30000, false}, {39000, false}};
  for (const Case& c : cases) {
    setLogText(std::u16string(c.length, u'a'));
    manualLogEntryCount = 7;
    open();
    EXPECT_EQ(manualLogEntryCount, c.added ? 8 : 7) << c.length;
    size_t entry = 3 + std::u16string(gpsFix.fixText).size();  // "8) " and the fix
    EXPECT_EQ(logText().size(), c.added ? c.length + entry : c.length) << c.length;
  }
}

TEST_F(ManualLog, FilesAreLatin1BothWays) {
  std::string bytes = "caf\xE9\r\nna\xEFve \x80\xFF";
  folder.write("in.txt", bytes);
  setLogText(u"x");
  ASSERT_TRUE(appendTextFile(folder.path16("in.txt").c_str()));
  EXPECT_EQ(logText(), u"xcaf\u00E9\r\nna\u00EFve \u0080\u00FF");

  ASSERT_TRUE(writeTextFile(folder.path16("out.txt").c_str()));
  EXPECT_EQ(folder.read("out.txt"), "x" + bytes);

  setLogText(u"\u20AC 5 \u00E9");  // the euro sign has no byte of its own
  ASSERT_TRUE(writeTextFile(folder.path16("out.txt").c_str()));
  EXPECT_EQ(folder.read("out.txt"), "? 5 \xE9");
}

TEST_F(ManualLog, ReadingAppendsUpToTheFirstZeroByte) {
  folder.write("zero.txt", std::string("ab\0cd", 5));
  setLogText(u"0123456789");
  manualLogText[5] = 0;  // a shorter text over an older, longer one
  ASSERT_TRUE(appendTextFile(folder.path16("zero.txt").c_str()));
  EXPECT_EQ(logText(), u"01234ab");
}

TEST_F(ManualLog, RefusesAFileThatWouldNotFitTheBuffer) {
  folder.write("ten.txt", "0123456789");
  folder.write("nine.txt", "012345678");
  setLogText(std::u16string(39990, u'a'));
  EXPECT_FALSE(appendTextFile(folder.path16("ten.txt").c_str()));
  EXPECT_EQ(logText(), std::u16string(39990, u'a'));
  EXPECT_TRUE(appendTextFile(folder.path16("nine.txt").c_str()));
  EXPECT_EQ(logText().size(), 39999u);
  EXPECT_FALSE(appendTextFile(folder.path16("missing.txt").c_str()));
}

TEST_F(ManualLog, WriteFailsWhereNoFileCanBeCreated) {
  setLogText(u"notes");
  EXPECT_FALSE(writeTextFile(folder.path16("no/such/folder/log.txt").c_str()));
}

}  // namespace
