// The one backend under the tests: message boxes and choosers answered at once
// (choosers from a queue), dialogs driven by queued actions, and a log of what
// the program showed. A test either starts a platform of its own
// (TestPlatform) or shares the program's one (testBackend, testWindow).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/windows_internal.h"

class TestBackend : public Backend {
 public:
  // A press of a button, or (press 0) text typed into a control.
  struct Action {
    int press = 0;
    int control = 0;
    std::u16string text;
  };
  using Step = std::function<Wait()>;

  int width = 320;
  int height = 240;

  // What the program showed, in order: "CAPTION: TEXT" for a message box,
  // "chooser TITLE FILTERS from PATH", "dialog ID open", "dialog ID end
  // RESULT", "bar build", "bar close button", "bar show", "bar hide",
  // "bar destroy", "task show", "task hide".
  std::vector<std::string> log;
  std::vector<std::u16string> boxes;         // the message boxes alone, "CAPTION: TEXT"
  std::vector<FileChooserRequest> choosers;  // as the program asked
  std::map<int, std::u16string> shownTexts;  // control id -> its text as last shown
  RECT closedDialogRect{};                   // where the last dialog was when it closed
  int dialogChanges = 0;
  int presents = 0;
  int waits = 0;
  bool lastPaintPending = false;

  // Answers: chooser paths (u"" or none left cancels), actions for the open
  // dialog (none left: IDCANCEL), and steps each wait runs first.
  std::deque<std::u16string> chooserAnswers;
  std::deque<Action> actions;
  std::deque<Step> steps;
  // Off: boxes and choosers wait until a step sets `done` on `box`/`chooser`.
  bool answerAtOnce = true;
  MessageBoxRequest* box = nullptr;       // the open one
  FileChooserRequest* chooser = nullptr;  // the open one
  // A wait with no step queued and no dialog open ends the loop with this
  // code, or fails the test where nothing should wait.
  int quitCode = 99;
  bool idleWaitFails = false;

  void idle(int passes = 1);
  void then(std::function<void()> action);
  void clear();                        // answers, settings and everything recorded
  std::vector<std::string> takeLog();  // the log so far, emptying it

  // GetTickCount: the test's own clock when set, else real time.
  std::optional<DWORD> ticks;
  DWORD tickCount() const override { return ticks ? *ticks : Backend::tickCount(); }

  int screenWidth() const override { return width; }
  int screenHeight() const override { return height; }
  Wait waitForInput(bool paintPending) override;
  void present(const BitmapObject&) override { ++presents; }
  void commandBarBuild(HWND, const MenuTemplate&) override { log.push_back("bar build"); }
  void commandBarAddClose(HWND) override { log.push_back("bar close button"); }
  void commandBarShow(HWND, bool shown) override { log.push_back(shown ? "bar show" : "bar hide"); }
  void commandBarDestroy(HWND) override { log.push_back("bar destroy"); }
  void taskBarShow(bool shown) override { log.push_back(shown ? "task show" : "task hide"); }
  void messageBoxOpen(MessageBoxRequest& request) override;
  void messageBoxClose(MessageBoxRequest&) override { box = nullptr; }
  void fileChooserOpen(FileChooserRequest& request) override;
  void fileChooserClose(FileChooserRequest&) override { chooser = nullptr; }
  void dialogOpen(HWND dialog) override;
  void dialogChanged(HWND dialog) override;
  void dialogClose(HWND dialog) override;

 private:
  void noteTexts(HWND window);
  int unansweredWaits_ = 0;
};

inline TestBackend::Action press(int button) { return {button, 0, {}}; }
inline TestBackend::Action type(int control, std::u16string text) { return {0, control, std::move(text)}; }

// A fresh platform over a TestBackend for one test, stopped when it goes.
struct TestPlatform {
  TestBackend* backend;
  explicit TestPlatform(int width = 320, int height = 240);
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;
  TestBackend* operator->() { return backend; }
};

// The platform shared by a whole test program, started on first use with a
// 320 x 240 main window of the program's module.
HWND testWindow();
// Its backend, cleared of what earlier tests left.
TestBackend& testBackend();
