// The script backend running a small program: input as messages, every box,
// dialog and chooser in the transcript, idle passes, the end of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/resource_module.h"
#include "platform/script/script.h"
#include "platform/script/transcript.h"
#include "platform/windows_internal.h"

namespace {

// Shared record of what the test program did: window and dialog procedures write into it,
// runScript resets it from its setup argument, and tests read it once the run has ended.
struct Program {
  int paints = 0;
  bool paintThroughDc = false;
  bool ignoreClose = false;
  std::vector<std::string> log;
  std::u16string editAtOk;
  std::u16string chosen;
  bool endDialogOnCancel = true;
};
// A global because the window procedure, dialog procedure and timer callback are plain functions
// with no context pointer; each runScript call overwrites it first.
Program program;

// Fills list box 12 with two entries, so index 0 reads "north" and index 1 reads "南", as the
// transcript names them, and logs each list notification with its code and the current selection,
// e.g. "list 1 on 1".
INT_PTR logDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    for (const char16_t* entry : {u"north", u"南"})
      SendDlgItemMessageW(dialog, 12, LB_ADDSTRING, 0, LPARAM(entry));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = LOWORD(wParam);
  if (id == 12) {
    program.log.push_back("list " + std::to_string(HIWORD(wParam)) + " on " +
                          std::to_string(SendDlgItemMessageW(dialog, 12, LB_GETCURSEL, 0, 0)));
    return TRUE;
  }
  // The edit text is read before EndDialog, while control 11 still holds what the script typed.
  if (id == IDOK) {
    WCHAR text[64];
    GetDlgItemTextW(dialog, 11, text, 64);
    program.editAtOk = text;
  }
  // With endDialogOnCancel cleared, IDCANCEL leaves the dialog open, so the backend has to close
  // it itself and warn on stderr.
  if (id == IDOK || (id == IDCANCEL && program.endDialogOnCancel)) EndDialog(dialog, id);
  return TRUE;
}

// Ids matter to the fault tests: 10 is a static, so typing into it fails, and 11 is an edit, so
// selecting in it fails; LBS_NOTIFY makes list box 12 send its selection and double-click
// notifications.
const DLGITEMTEMPLATE logItems[] = {
    {DialogItemKind::Static, 10, u"label", 5, 5, 50, 8, 0, 0},
    {DialogItemKind::Edit, 11, u"", 5, 20, 100, 40, ES_MULTILINE, 0},
    {DialogItemKind::DefPushButton, IDOK, u"OK", 5, 70, 40, 14, 0, 0},
    {DialogItemKind::ListBox, 12, u"", 60, 70, 50, 16, LBS_NOTIFY, 0},
};
// Template id 108 is the number the transcript and the script's answer lines use for this dialog.
const DLGTEMPLATE logDialog{108, u"Log", WS_POPUP | WS_CAPTION, 0, 0, 0, 120, 90, u"System", 8, logItems, 4};
// Alt+/ maps to 40003 and the virtual key Alt+F4 maps to 40002; runScript loads this table as id
// 3.
const ACCEL accelEntries[] = {{FALT, '/', 40003}, {FVIRTKEY | FALT, VK_F4, 40002}};
const AcceleratorResource accels[] = {{3, accelEntries, 2}};
// Only the accelerator table is filled in; the module is passed as the instance to CreateWindowExW
// and to the dialog call.
const ResourceModule module{nullptr, 0, nullptr, 0, accels, 1, nullptr, 0, nullptr, 0, nullptr, 0};

// The buffer starts out holding "home.bmp" and is bufferSize characters long; a chosen path that
// does not fit is refused, and the call then fails, leaving "(cancel)" in program.chosen.
void chooseFile(HWND window, DWORD bufferSize) {
  std::vector<WCHAR> file(bufferSize, 0);
  std::u16string initial = u"home.bmp";
  std::copy(initial.begin(), initial.end(), file.begin());
  OPENFILENAMEW ofn{};
  ofn.hwndOwner = window;
  // Pairs of name and pattern, each ended by a null, with the literal's own terminator closing the
  // list; the transcript shows them joined by '|'.
  ofn.lpstrFilter = u"(*.bmp)\0*.bmp\0(*.png)\0*.png\0";
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = bufferSize;
  ofn.lpstrTitle = u"Open File";
  if (GetOpenFileNameW(&ofn))
    program.chosen = file.data();
  else
    program.chosen = u"(cancel)";
}

// Called instead of a WM_TIMER message for timers set with a procedure; time is the headless
// clock, e.g. 300 and 600.
void logTimer(HWND, UINT, UINT_PTR id, DWORD time) {
  program.log.push_back("proc " + std::to_string(id) + " at " + std::to_string(time));
}

LRESULT programProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      ++program.paints;
      // GetDC/ReleaseDC leaves the update region invalid, so every idle pass paints again;
      // BeginPaint/EndPaint validates it, so only new invalidation repaints.
      if (program.paintThroughDc) {
        ReleaseDC(window, GetDC(window));
      } else {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
      }
      return 0;
    case WM_COMMAND:
      // Logged before the command runs, so "command 2/0" comes ahead of anything the dialog logs.
      program.log.push_back("command " + std::to_string(LOWORD(wParam)) + "/" +
                            std::to_string(HIWORD(wParam)));
      switch (LOWORD(wParam)) {
        case 1: MessageBoxW(window, u"can't open file \"home.bmp\"", u"Error", MB_OK); break;
        case 2: DialogBoxIndirectParamW(&module, &logDialog, window, logDialogProc, 0); break;
        case 3: chooseFile(window, 260); break;
        // Switches to DC painting and forces one paint at once; from then on every idle pass
        // paints too.
        case 4:
          program.paintThroughDc = true;
          InvalidateRect(window, nullptr, FALSE);
          UpdateWindow(window);
          break;
        case 5: chooseFile(window, 16); break;
        // Timer 7 has no procedure and arrives as WM_TIMER; timer 8 below calls logTimer instead.
        case 6: SetTimer(window, 7, 200, nullptr); break;
        case 7: KillTimer(window, 7); break;
        case 8: SetTimer(window, 8, 300, logTimer); break;
        // Destroying directly skips WM_CLOSE; WM_DESTROY then posts the quit that ends the loop.
        case 40002: DestroyWindow(window); break;
      }
      return 0;
    case WM_KEYDOWN: program.log.push_back("key " + std::to_string(wParam)); return 0;
    case WM_TIMER:
      // GetTickCount reads the headless clock, which advances 100 ms per idle pass.
      program.log.push_back("timer " + std::to_string(wParam) + " at " + std::to_string(GetTickCount()));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // Message numbers 513, 512 and 514 are button down, move and button up; wParam is 1 while
      // the button is held. The int16_t casts keep negative coordinates, so an x of -1 logs as -1,
      // not 65535.
      program.log.push_back("pen " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                            std::to_string(int16_t(LOWORD(lParam))) + "," +
                            std::to_string(int16_t(HIWORD(lParam))));
      return 0;
    case WM_CLOSE:
      program.log.push_back("close");
      // Returning without DefWindowProcW keeps the window alive; the backend then reports that the
      // program did not quit and the run ends with status 2.
      if (program.ignoreClose) return 0;
      break;
    // Quit code 0 becomes the run's status.
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// status is the wParam of the WM_QUIT that ends the loop; errors is everything written to stderr
// during the run.
struct ScriptRunResult {
  int status = -1;
  std::vector<std::string> transcript;
  std::string errors;
};

// Used as the dump provider; the transcript line is "dump " followed by this text.
std::string dumpLine() { return "running=0 zoom=1.000000"; }

// Reset, parse, open the transcript and start capturing stderr, all before the backend starts;
// then run the message loop until quit, stop the platform, and only after that collect stderr and
// read the transcript back.
ScriptRunResult runScript(const std::string& text, Program setup = {}, DumpProvider dump = nullptr) {
  program = setup;
  ScriptRunResult run;
  Script script;
  std::string error;
  // "run.kscript" is the name faults are reported under, e.g. "run.kscript:2", and "scripts" is
  // the folder chooser answers are resolved against, giving "scripts/maps/a.bmp".
  EXPECT_TRUE(parseScript(text, "run.kscript", "scripts", script, error)) << error;
  // Tests may run side by side in processes of their own.
  std::string transcriptPath = ::testing::TempDir() + "script_run_" + std::to_string(getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  EXPECT_TRUE(transcriptOpen(transcriptPath, error)) << error;
  setDumpProvider(dump);
  ::testing::internal::CaptureStderr();
  platformStartWithBackend(makeScriptBackend(std::move(script), 320, 240));
  WNDCLASSW wc{};
  wc.lpfnWndProc = programProc;
  wc.lpszClassName = u"ScriptProgram";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, u"ScriptProgram", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, &module,
                              nullptr);
  // This is the start-up paint counted as 1 in the paint test.
  UpdateWindow(main);
  HACCEL accelerators = LoadAcceleratorsW(&module, MAKEINTRESOURCEW(3));
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    // A message that matches an accelerator becomes WM_COMMAND with a high word of 1, e.g.
    // "command 40003/1", and is not dispatched as a key.
    if (TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // GetMessageW returns false on WM_QUIT, whose wParam carries the exit code.
  run.status = int(msg.wParam);
  platformStop();
  run.errors = ::testing::internal::GetCapturedStderr();
  setDumpProvider(nullptr);
  {
    std::ifstream in(transcriptPath);
    for (std::string line; std::getline(in, line);) run.transcript.push_back(line);
  }
  std::remove(transcriptPath.c_str());
  return run;
}

using Lines = std::vector<std::string>;

// Answers are queued ahead of the command that opens the box: the first dialog takes the typed
// text and press 1; the second has no answer and ends with 2; the third chooser finds none left
// and is cancelled.
TEST(ScriptRun, BoxesDialogsAndChoosersGoToTheTranscript) {
  ScriptRunResult run = runScript(R"(
command 1
answer dialog 108 type 11 "hi\r\nthere" press 1
command 2
command 2
answer chooser maps/a.bmp
answer chooser cancel
command 3
command 3
command 3
)");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.transcript, (Lines{
                                R"(msgbox "Error" "can't open file \"home.bmp\"")",
                                "dialog 108 open",
                                "dialog 108 end 1",
                                "dialog 108 open",
                                "dialog 108 end 2",
                                R"(chooser "Open File" "(*.bmp)|*.bmp|(*.png)|*.png" -> maps/a.bmp)",
                                R"(chooser "Open File" "(*.bmp)|*.bmp|(*.png)|*.png" -> cancel)",
                                R"(chooser "Open File" "(*.bmp)|*.bmp|(*.png)|*.png" -> cancel)",
                            }));
  EXPECT_EQ(program.editAtOk, u"hi\r\nthere");
  EXPECT_EQ(program.chosen, u"(cancel)");
  EXPECT_EQ(program.log.back(), "close") << "the end of the script closes the main window";
  EXPECT_EQ(run.errors, "");
}

// A select or a double tap is the user's: the dialog hears of it, and the
// transcript names the entry by its text.
TEST(ScriptRun, ListEntriesAreTappedAsTheUserWould) {
  // Selecting the same entry twice still sends two notifications, and doubletap moves the
  // selection to 0 before sending code 2.
  ScriptRunResult run =
      runScript("answer dialog 108 select 12 1 select 12 1 doubletap 12 0 press 1\ncommand 2\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.transcript, (Lines{
                                "dialog 108 open",
                                R"(dialog 108 select 12 1 "南")",
                                R"(dialog 108 select 12 1 "南")",
                                R"(dialog 108 doubletap 12 0 "north")",
                                "dialog 108 end 1",
                            }));
  EXPECT_EQ(program.log, (Lines{"command 2/0", "list 1 on 1", "list 1 on 0", "list 2 on 0", "close"}));
  EXPECT_EQ(run.errors, "");
}

TEST(ScriptRun, ChosenPathIsResolvedAndMustFitTheBuffer) {
  ScriptRunResult run =
      runScript("answer chooser maps/a.bmp\ncommand 3\nanswer chooser maps/a-long-name.bmp\ncommand 5\n");
  EXPECT_EQ(run.transcript.at(1), R"(chooser "Open File" "(*.bmp)|*.bmp|(*.png)|*.png" -> cancel)")
      << "a path longer than the program's buffer is refused";
  runScript("answer chooser maps/a.bmp\ncommand 3\n");
  EXPECT_EQ(program.chosen, u"scripts/maps/a.bmp");
}

TEST(ScriptRun, InputMessagesAndAccelerators) {
  // Key 37 has no accelerator, so it arrives as WM_KEYDOWN; the last move has the button up, so
  // its wParam is 0.
  ScriptRunResult run =
      runScript("key alt+/\nkey 37\npen down 5 6\npen move 7 8\npen up 9 10\npen move -1 2\nkey alt+F4\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(program.log, (Lines{"command 40003/1", "key 37", "pen 513 1 5,6", "pen 512 1 7,8",
                                "pen 514 0 9,10", "pen 512 0 -1,2", "command 40002/1"}))
      << "Alt+F4 destroys the window itself: no close is sent after the script";
}

// Idle passes paint only while the window needs it: after BeginPaint never,
// after GetDC every time. Commands alone never paint.
TEST(ScriptRun, IdlePassesPaintOnlyAWindowThatNeedsIt) {
  // Command 0 matches no case and only logs, so nothing paints after start-up.
  runScript("idle 3\ncommand 0\ncommand 0\n");
  EXPECT_EQ(program.paints, 1) << "only the start-up UpdateWindow";
  // Start-up 1, command 4's forced paint 1, then one per idle pass: 3 and 2.
  runScript("command 4\ncommand 0\nidle 3\ncommand 0\nidle 2\n");
  EXPECT_EQ(program.paints, 1 + 1 + 3 + 2);
  runScript("command 4\nanswer dialog 108 idle 4 press 1\ncommand 2\n");
  EXPECT_EQ(program.paints, 1 + 1 + 4) << "idle passes inside a dialog paint the main window behind it";
}

// Each idle pass is 100 ms of the headless clock, in a dialog's answer too;
// a timer comes in the first pass at or after its time, and setting it again
// starts its period anew.
TEST(ScriptRun, TimersComeInIdlePassesByTheHeadlessClock) {
  struct Case {
    const char* script;
    Lines log;
  };
  // Third case: the reset at 100 ms makes the timer due at 300, which the passes at 200, 300 and
  // 400 reach once. In the second case the timer logs after "command 2/0" because it fires inside
  // the dialog.
  const Case cases[] = {
      {"command 6\nidle 5\ncommand 7\nidle 3\n",
       {"command 6/0", "timer 7 at 200", "timer 7 at 400", "command 7/0", "close"}},
      {"command 6\nanswer dialog 108 idle 3 press 1\ncommand 2\n",
       {"command 6/0", "command 2/0", "timer 7 at 200", "close"}},
      {"command 6\nidle 1\ncommand 6\nidle 3\n", {"command 6/0", "command 6/0", "timer 7 at 300", "close"}},
      {"command 8\nidle 6\n", {"command 8/0", "proc 8 at 300", "proc 8 at 600", "close"}},
  };
  for (const Case& c : cases) {
    runScript(c.script);
    EXPECT_EQ(program.log, c.log) << c.script;
  }
}

TEST(ScriptRun, DumpAndCloseEndTheScript) {
  // An explicit close ends the script, so no second close follows.
  ScriptRunResult run = runScript("dump\nclose\n", {}, dumpLine);
  EXPECT_EQ(run.transcript, (Lines{"dump running=0 zoom=1.000000"}));
  EXPECT_EQ(program.log, (Lines{"close"})) << "close is sent once";
  EXPECT_EQ(run.status, 0);
}

TEST(ScriptRun, RunTimeFaultsStopTheRunWithStatusTwo) {
  struct Case {
    std::string script;
    std::string error;
    Lines log;  // nothing runs after the fault
  };
  // Each fault stops the run at its script line: later commands never run, and stderr holds a
  // single "kestra: file:line:" message.
  const Case cases[] = {
      {"command 1\ndump\ncommand 1\n",
       "kestra: run.kscript:2: this program has no state to dump\n",
       {"command 1/0"}},
      {"canvas c.png\ncommand 1\n", "kestra: run.kscript:1: there is no map canvas to write\n", {}},
      {"answer dialog 108 type 10 \"x\"\ncommand 2\ncommand 1\n",
       "kestra: run.kscript:1: dialog 108 has no edit control 10 to type into\n",
       {"command 2/0"}},
      {"answer dialog 108 select 11 0\ncommand 2\n",
       "kestra: run.kscript:1: dialog 108 has no list box 11 to select in\n",
       {"command 2/0"}},
      {"answer dialog 108 select 12 0 doubletap 12 2\ncommand 2\n",
       "kestra: run.kscript:1: dialog 108: list box 12 holds 2 entries (counted from 0), so none is 2\n",
       {"command 2/0", "list 1 on 0"}},
  };
  for (const Case& c : cases) {
    ScriptRunResult run = runScript(c.script);
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(program.log, c.log);
  }
}

TEST(ScriptRun, StubbornProgramsAreStoppedWithAMessage) {
  Program stubbornDialog;
  stubbornDialog.endDialogOnCancel = false;
  // With no answer the backend presses IDCANCEL; the dialog ignores it, yet is closed and the run
  // still ends with 0.
  ScriptRunResult run = runScript("command 2\n", stubbornDialog);
  EXPECT_EQ(run.transcript, (Lines{"dialog 108 open", "dialog 108 end 2"}));
  EXPECT_NE(run.errors.find("dialog 108 stayed open after IDCANCEL; closing it"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.status, 0);

  Program ignoresClose;
  ignoresClose.ignoreClose = true;
  run = runScript("command 0\n", ignoresClose);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("the program did not quit after WM_CLOSE"), std::string::npos) << run.errors;
}

}  // namespace
