// Modal dialogs, message boxes and the file chooser: their loops keep the
// main window painting, and their answers reach the program.
#include <gtest/gtest.h>

#include "platform/script/transcript.h"
#include "tests/support/test_backend.h"

namespace {

// Records what reaches the main window while a modal loop runs behind it.
struct MainLog {
  int paints = 0;
  std::vector<UINT> messages;
};
MainLog mainLog;

// Because the window is painted through GetDC and stays invalid, each idle pass paints it again,
// so the paint count equals the number of idle passes queued (3 and 2 in the tests below).
LRESULT mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  mainLog.messages.push_back(message);
  if (message == WM_PAINT) {
    ++mainLog.paints;
    ReleaseDC(window, GetDC(window));  // the map's way: never validates
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// endOnCancel lets a dialog stay open on IDCANCEL; every test here keeps it true.
struct DialogLog {
  std::vector<UINT> messages;
  std::vector<int> commands;
  LPARAM initParam = 0;
  std::u16string editAtOk;
  bool endOnCancel = true;
};
DialogLog dialogLog;

// Sets control 10's text during WM_INITDIALOG, and on IDOK copies control 11's text into the log
// before EndDialog, so a test can see what was typed.
INT_PTR dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogLog.messages.push_back(message);
  if (message == WM_INITDIALOG) {
    dialogLog.initParam = lParam;
    SetDlgItemTextW(dialog, 10, u"first");
    return TRUE;
  }
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    dialogLog.commands.push_back(id);
    if (id == IDOK) {
      WCHAR text[64];
      // The 64-character buffer holds up to 63 characters plus the terminating zero.
      GetDlgItemTextW(dialog, 11, text, 64);
      dialogLog.editAtOk = text;
      EndDialog(dialog, IDOK);
    } else if (id == IDCANCEL && dialogLog.endOnCancel) {
      EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
  }
  return FALSE;
}

const DLGITEMTEMPLATE items[] = {
    {DialogItemKind::Static, 10, u"label", 5, 5, 50, 8, 0, 0},
    {DialogItemKind::Edit, 11, u"", 5, 20, 100, 40, ES_MULTILINE | ES_WANTRETURN, 0},
    {DialogItemKind::DefPushButton, IDOK, u"OK", 5, 70, 40, 14, 0, 0},
};
// Resource id 108, placed at 10,20 and sized 120x90 in dialog units; at two pixels a unit this
// becomes 20,40 and a 240x180 client area.
const DLGTEMPLATE dialogTemplate{108,   u"Log", WS_POPUP | WS_CAPTION, 0, 10, 20, 120, 90, u"System", 8,
                                 items, 3};

class ModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both logs are globals shared with the procedures, so each test starts them afresh.
    mainLog = MainLog{};
    dialogLog = DialogLog{};
    WNDCLASSW wc{};
    wc.lpfnWndProc = mainProc;
    wc.lpszClassName = u"ModalMain";
    RegisterClassW(&wc);
    // The main window is visible and is the dialogs' parent; its paints show that modal loops keep
    // dispatching to it.
    main =
        CreateWindowExW(0, u"ModalMain", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main);
  }
  // 1234 arrives as the lParam of WM_INITDIALOG.
  INT_PTR runDialog() { return DialogBoxIndirectParamW(nullptr, &dialogTemplate, main, dialogProc, 1234); }
  TestPlatform platform;
  HWND main = nullptr;
};

TEST_F(ModalTest, DialogLoopKeepsDispatchingToTheMainWindow) {
  // Three idle passes run before the key is posted and OK ends the dialog, each painting the main
  // window once.
  platform->idle(3);
  platform->then([this] { PostMessageW(main, WM_KEYDOWN, VK_DOWN, 1); });
  platform->then([] { PostMessageW(topModalDialog(), WM_COMMAND, IDOK, 0); });
  EXPECT_EQ(runDialog(), IDOK);
  EXPECT_EQ(mainLog.paints, 3) << "idle paints reach the main window behind the dialog";
  EXPECT_EQ(std::count(mainLog.messages.begin(), mainLog.messages.end(), WM_KEYDOWN), 1);
  EXPECT_EQ(dialogLog.messages.front(), WM_INITDIALOG);
  EXPECT_EQ(dialogLog.initParam, 1234);
  EXPECT_EQ(topModalDialog(), nullptr);
  EXPECT_EQ(platform->log, (std::vector<std::string>{"dialog 108 open", "dialog 108 end 1"}));
  EXPECT_EQ(platform->dialogChanges, 1);
}

TEST_F(ModalTest, ControlsTextsAndGeometry) {
  platform->then([this] {
    HWND dialog = topModalDialog();
    RECT r;
    GetWindowRect(dialog, &r);
    // Template position is relative to the parent's client area; two pixels
    // a dialog unit, plus the caption.
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 40);
    // 120 units times two gives 240 pixels; the height adds the caption to 90 times two.
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 180 + kCaptionHeight);
    GetClientRect(dialog, &r);
    EXPECT_EQ(r.bottom, 180);
    EXPECT_EQ(GetParent(dialog), main);

    HWND label = dialogItem(dialog, 10);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, u"first") << "set in WM_INITDIALOG";
    // The label's 5,5 in dialog units is 10 pixels inside a client area that begins below the
    // caption.
    EXPECT_EQ(label->rect.left, 20 + 10);
    EXPECT_EQ(label->rect.top, 40 + kCaptionHeight + 10);
    // Moving the dialog to 0,0 takes its controls along, so the label lands at 10 and caption plus
    // 10.
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(label->rect.left, 10) << "controls move with their dialog";
    EXPECT_EQ(label->rect.top, kCaptionHeight + 10);

    WCHAR small[4];
    // A 4-character buffer holds three characters and the zero, so "first" comes back as "fir"
    // with length 3.
    EXPECT_EQ(GetDlgItemTextW(dialog, 10, small, 4), 3u);
    EXPECT_EQ(std::u16string(small), u"fir");
    // An unknown id copies nothing, answers 0 and still leaves an empty string in the buffer.
    EXPECT_EQ(GetDlgItemTextW(dialog, 99, small, 4), 0u);
    EXPECT_EQ(small[0], 0);
    EXPECT_FALSE(SetDlgItemTextW(dialog, 99, u"x"));
    // Stands for the user typing into the multiline edit; the CR LF pair must come back unchanged
    // when OK reads it.
    setControlTextFromUser(dialogItem(dialog, 11), u"line one\r\nline two");
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(runDialog(), IDOK);
  EXPECT_EQ(dialogLog.editAtOk, u"line one\r\nline two");
}

TEST_F(ModalTest, CloseRequestReachesTheProcedureAsCancel) {
  // WM_CLOSE reaches dialogProc as WM_COMMAND IDCANCEL, which ends the dialog with IDCANCEL
  // because endOnCancel is true.
  platform->then([] { PostMessageW(topModalDialog(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(runDialog(), IDCANCEL);
  EXPECT_EQ(dialogLog.commands, std::vector<int>{IDCANCEL});
}

TEST_F(ModalTest, QuitOrTheParentGoingEndsTheLoop) {
  // A quit inside the dialog ends it and is posted again for the outer loop.
  platform->then([] { PostQuitMessage(5); });
  // The dialog's result is ignored; what matters is that the quit reaches the outer GetMessageW
  // with its code 5.
  runDialog();
  MSG msg;
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, WPARAM(5));

  dialogLog = DialogLog{};
  // Destroying the parent takes the dialog with it: its last message is WM_DESTROY and it ends
  // with result 0.
  platform->then([this] { DestroyWindow(main); });
  runDialog();
  EXPECT_EQ(dialogLog.messages.back(), WM_DESTROY);
  EXPECT_EQ(platform->log.back(), "dialog 108 end 0");
  EXPECT_EQ(topModalDialog(), nullptr);
}

TEST_F(ModalTest, MessageBoxWaitsForItsAnswerWhileTheMainWindowPaints) {
  // With the answer deferred, the box stays open until the step marks it done, and the two idle
  // passes before that paint the main window.
  platform->answerAtOnce = false;
  platform->idle(2);
  platform->then([this] {
    ASSERT_TRUE(platform->box);
    EXPECT_EQ(platform->box->caption, u"Warning!");
    EXPECT_EQ(platform->box->text, u"Do not");
    EXPECT_EQ(platform->box->owner, main);
    // The result is set before done, and MessageBoxW returns it.
    platform->box->result = IDOK;
    platform->box->done = true;
  });
  EXPECT_EQ(MessageBoxW(main, u"Do not", u"Warning!", MB_OK), IDOK);
  EXPECT_EQ(mainLog.paints, 2);
  EXPECT_EQ(platform->box, nullptr) << "closed after its loop";
}

TEST_F(ModalTest, ChooserFiltersAnswersAndBufferLimit) {
  // Twelve characters: at most 11 of path plus the terminating zero.
  WCHAR file[12] = u"home.bmp";
  OPENFILENAMEW ofn{};
  ofn.hwndOwner = main;
  // Description and pattern pairs, each zero-terminated, with an extra zero ending the list; the
  // deferred request below shows them split into two pairs.
  ofn.lpstrFilter = u"(*.bmp)\0*.bmp\0(*.png)\0*.png\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = 12;
  ofn.lpstrTitle = u"Open File";
  ofn.Flags = OFN_FILEMUSTEXIST;

  struct Case {
    bool accepted;
    std::u16string path;
    BOOL result;
    std::u16string buffer;
  };
  const Case cases[] = {
      {true, u"maps/a.bmp", TRUE, u"maps/a.bmp"},
      {true, u"maps/ab.bmp", TRUE, u"maps/ab.bmp"},    // 11 characters and the zero fill the buffer
      {true, u"maps/abc.bmp", FALSE, u"maps/ab.bmp"},  // one more does not fit: refused, buffer kept
      {false, u"", FALSE, u"maps/ab.bmp"},
  };
  // Cases share one buffer in order, so a refused or cancelled answer leaves the path from the
  // case before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.path));
    platform->chooserAnswers = {c.accepted ? c.path : u""};
    EXPECT_EQ(GetOpenFileNameW(&ofn), c.result);
    EXPECT_EQ(std::u16string(file), c.buffer);
  }
  // From the last accepted path "maps/ab.bmp": the name begins after "maps/" at index 5, the
  // extension after "ab." at index 8.
  EXPECT_EQ(ofn.nFileOffset, 5);
  EXPECT_EQ(ofn.nFileExtension, 8);

  platform->answerAtOnce = false;
  platform->then([this] {
    ASSERT_TRUE(platform->chooser);
    const FileChooserRequest& r = *platform->chooser;
    EXPECT_EQ(r.title, u"Open File");
    using Pair = std::pair<std::u16string, std::u16string>;
    EXPECT_EQ(r.filters, (std::vector<Pair>{{u"(*.bmp)", u"*.bmp"}, {u"(*.png)", u"*.png"}}));
    // The initial path comes from the buffer, and maxChars is nMaxFile less one for the
    // terminator.
    EXPECT_EQ(r.initialPath, u"maps/ab.bmp");
    EXPECT_EQ(r.maxChars, 11u);
    EXPECT_EQ(r.flags, DWORD(OFN_FILEMUSTEXIST));
    // Marked done without being accepted, so GetOpenFileNameW returns FALSE.
    platform->chooser->done = true;
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

}  // namespace
