// The list box control: its messages, the selection's bounds, an empty list,
// and how the user's taps reach the dialog.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_backend.h"

namespace {

// Both lists must have entries before they are tapped; this one carries LBS_NOTIFY, so its taps
// and double taps become WM_COMMAND messages to listProc.
constexpr int kList = 20;
constexpr int kQuietList = 21;  // without LBS_NOTIFY
constexpr int kLabel = 22;

// Shared log of WM_COMMAND messages and, in the tap test, of the taps themselves, so the expected
// vector checks which notification follows which tap; SetUp clears it because it outlives each
// test.
std::vector<std::string> commands;

// Answers TRUE to WM_INITDIALOG and ends the dialog on IDOK or IDCANCEL; every other command is
// logged as id, notification code (HIWORD of wParam) and whether lParam is the handle of the
// control with that id.
INT_PTR listProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
    return TRUE;
  }
  // For example, selecting entry 1 of list 20 by a tap logs "command 20 1 from the list", where 1
  // is the notification code taken from HIWORD.
  commands.push_back("command " + std::to_string(id) + " " + std::to_string(HIWORD(wParam)) +
                     (lParam == LPARAM(GetDlgItem(dialog, id)) ? " from the list" : " from elsewhere"));
  return TRUE;
}

// Coordinates are dialog units; the quiet list has style 0 and so no LBS_NOTIFY, and the static
// label lets a tap hit a control that is not a list.
const DLGITEMTEMPLATE listItems[] = {
    {DialogItemKind::ListBox, kList, u"", 5, 5, 100, 50, LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 0},
    {DialogItemKind::ListBox, kQuietList, u"", 5, 60, 100, 20, 0, 0},
    {DialogItemKind::Static, kLabel, u"label", 5, 82, 50, 8, 0, 0},
    {DialogItemKind::DefPushButton, IDOK, u"OK", 60, 82, 40, 12, 0, 0},
};
// The last field, 4, is the item count and must match the length of listItems.
const DLGTEMPLATE listDialog{140,       u"List", WS_POPUP | WS_CAPTION, 0, 0, 0, 110, 96, u"System", 8,
                             listItems, 4};

class ListBox : public ::testing::Test {
 protected:
  void SetUp() override { commands.clear(); }
  // Runs the dialog with `steps` queued, then OK.
  void run(const std::vector<std::function<void(HWND)>>& steps) {
    // Each step is queued on the backend and runs during the modal loop's wait for input, in queue
    // order; it is handed the dialog open at that moment.
    for (const auto& step : steps) platform->then([step] { step(topModalDialog()); });
    // OK is pressed after every step, so the dialog ends, and run returns, only once all steps
    // have run.
    platform->actions.push_back(press(IDOK));
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &listDialog, nullptr, listProc, 0), IDOK);
  }
  TestPlatform platform;
};

TEST_F(ListBox, MessagesKeepEntriesAndOneSelectionWithinBounds) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    const char16_t* text;
    LRESULT result, count, selected;
  };
  // Rows build on one another: after the three successful adds the indexes are 0 to 2, so
  // LB_SETCURSEL 3 is past the end, answers LB_ERR and leaves selection 2.
  const Case cases[] = {
      {"an empty list", LB_GETCOUNT, 0, nullptr, 0, 0, LB_ERR},
      {"nothing to select in it", LB_SETCURSEL, 0, nullptr, LB_ERR, 0, LB_ERR},
      {"an entry", LB_ADDSTRING, 0, u"Harbour", 0, 1, LB_ERR},
      {"another", LB_ADDSTRING, 0, u"北の港", 1, 2, LB_ERR},
      {"an empty text is an entry", LB_ADDSTRING, 0, u"", 2, 3, LB_ERR},
      {"no text is none", LB_ADDSTRING, 0, nullptr, LB_ERR, 3, LB_ERR},
      {"the last selected", LB_SETCURSEL, 2, nullptr, 2, 3, 2},
      {"past the end keeps it", LB_SETCURSEL, 3, nullptr, LB_ERR, 3, 2},
      {"below -1 keeps it", LB_SETCURSEL, WPARAM(-2), nullptr, LB_ERR, 3, 2},
      {"-1 takes it away, answering LB_ERR", LB_SETCURSEL, WPARAM(-1), nullptr, LB_ERR, 3, LB_ERR},
      {"the first selected", LB_SETCURSEL, 0, nullptr, 0, 3, 0},
      {"reset: empty, nothing selected", LB_RESETCONTENT, 0, nullptr, 0, 0, LB_ERR},
      {"filled again", LB_ADDSTRING, 0, u"Camp", 0, 1, LB_ERR},
  };
  // Read inside the step, before OK is pressed, so the count is taken while the dialog is still
  // open.
  int changes = 0;
  run({[&](HWND dialog) {
    for (const Case& c : cases) {
      EXPECT_EQ(SendDlgItemMessageW(dialog, kList, c.message, c.wParam, LPARAM(c.text)), c.result) << c.what;
      EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LB_GETCOUNT, 0, 0), c.count) << c.what;
      EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0), c.selected) << c.what;
    }
    // After the reset and the last add, the control's stored entries hold only "Camp".
    EXPECT_EQ(GetDlgItem(dialog, kList)->entries, std::vector<std::u16string>{u"Camp"});
    // An id with no control answers 0 to the message rather than LB_ERR.
    EXPECT_EQ(SendDlgItemMessageW(dialog, 99, LB_GETCOUNT, 0, 0), 0) << "no such control";
    EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
    changes = platform->dialogChanges;
  }});
  // Four entries added, a reset, three selections made or taken away.
  EXPECT_EQ(changes, 8) << "the backend hears of every change, to show it, and of no refusal";
  EXPECT_TRUE(commands.empty()) << "the program's own changes are not notified";
}

// A tap moves the selection and is told as LBN_SELCHANGE when it changed it,
// a double tap adds LBN_DBLCLK; a list without LBS_NOTIFY tells nothing.
TEST_F(ListBox, TapsAreNotifiedAsThePlatformDoes) {
  // list is a control id, index the entry tapped, twice a double tap, and taken what tapListEntry
  // is expected to return.
  struct Tap {
    int list, index;
    bool twice, taken;
  };
  // kList holds A, B and C, so indexes 3 and -1 are outside it and are refused; the label is no
  // list, so its tap is refused and its selected stays -1.
  const Tap taps[] = {
      {kList, 1, false, true},     {kList, 1, false, true},   {kList, 2, true, true},
      {kList, 2, true, true},      {kList, 3, false, false},  {kList, -1, false, false},
      {kQuietList, 0, true, true}, {kLabel, 0, false, false},
  };
  std::vector<int> selected;
  std::vector<std::function<void(HWND)>> steps;
  // The first step fills both lists before any tap; the quiet list gets one entry so its index 0
  // can be taken.
  steps.push_back([](HWND dialog) {
    for (const char16_t* text : {u"A", u"B", u"C"})
      SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, LPARAM(text));
    SendDlgItemMessageW(dialog, kQuietList, LB_ADDSTRING, 0, LPARAM(u"only"));
  });
  for (const Tap& t : taps)
    steps.push_back([&, t](HWND dialog) {
      commands.push_back("tap " + std::to_string(t.list) + " " + std::to_string(t.index) +
                         (t.twice ? " twice" : ""));
      EXPECT_EQ(tapListEntry(GetDlgItem(dialog, t.list), t.index, t.twice), t.taken);
      // The selection is read right after each tap, including refused ones, to show that they
      // leave it unchanged.
      selected.push_back(GetDlgItem(dialog, t.list)->selected);
    });
  run(steps);
  // Trace: the first tap moves the selection from none to 1 and is notified; the repeat changes
  // nothing and is silent; the first double tap on 2 gives a change and then code 2, the repeat
  // only code 2; refused taps and the quiet list give nothing.
  EXPECT_EQ(commands, (std::vector<std::string>{
                          "tap 20 1",
                          "command 20 1 from the list",
                          "tap 20 1",
                          "tap 20 2 twice",
                          "command 20 1 from the list",
                          "command 20 2 from the list",
                          "tap 20 2 twice",
                          "command 20 2 from the list",
                          "tap 20 3",
                          "tap 20 -1",
                          "tap 21 0 twice",
                          "tap 22 0",
                      }));
  // The refused taps on 3 and -1 leave the selection at 2, the quiet list's tap selects 0, and the
  // label reads -1.
  EXPECT_EQ(selected, (std::vector<int>{1, 1, 2, 2, 2, 2, 0, -1}));
}

}  // namespace
