// One platform for the logs tests: a main window, message boxes written down,
// file choosers answered from a queue, and dialogs driven by queued actions.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/shell_state.h"
#include "platform/backend.h"
#include "platform/windows_internal.h"
#include "resources/resources.h"

// Stands in for the platform at a fixed 320 by 240 screen: drawing and command bars do nothing,
// and message boxes and file choosers are recorded and answered at once.
class LogsTestBackend : public Backend {
 public:
  struct Action {
    // A non-zero press posts WM_COMMAND with that id to the open dialog; zero types text into
    // control.
    int press = 0;  // a button, or 0 to type
    int control = 0;
    std::u16string text;
  };
  std::deque<std::u16string> chooserAnswers;  // u"" cancels
  std::vector<FileChooserRequest> choosers;   // as the program asked
  std::vector<std::u16string> boxes;          // "caption: text"
  std::deque<Action> actions;                 // for the open dialog, in order
  std::u16string editText;                    // control 1006 as last shown

  void reset() {
    chooserAnswers.clear();
    choosers.clear();
    boxes.clear();
    actions.clear();
    editText.clear();
  }

  int screenWidth() const override { return 320; }
  int screenHeight() const override { return 240; }
  // Each wait uses one queued action. When the queue is empty it posts IDCANCEL, so a dialog never
  // waits for ever; with no dialog open the test fails and the loop is told to quit.
  Wait waitForInput(bool) override {
    HWND dialog = topModalDialog();
    if (!dialog) {
      ADD_FAILURE() << "waiting for input with no dialog open";
      PostQuitMessage(0);
      return Wait::Input;
    }
    if (actions.empty()) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return Wait::Input;
    }
    Action action = actions.front();
    actions.pop_front();
    if (action.press != 0) {
      PostMessageW(dialog, WM_COMMAND, WPARAM(action.press), 0);
    } else {
      // The edit text is noted after typing, so editText follows what was typed.
      setControlTextFromUser(dialogItem(dialog, action.control), action.text);
      noteEditText(dialog);
    }
    return Wait::Input;
  }
  void present(const BitmapObject&) override {}
  void commandBarBuild(HWND, const MenuTemplate&) override {}
  void commandBarAddClose(HWND) override {}
  void commandBarShow(HWND, bool) override {}
  void commandBarDestroy(HWND) override {}
  void taskBarShow(bool) override {}
  // Each box is marked done at once, so no box waits for a press.
  void messageBoxOpen(MessageBoxRequest& request) override {
    boxes.push_back(request.caption + u": " + request.text);
    request.done = true;
  }
  void messageBoxClose(MessageBoxRequest&) override {}
  // Each request is recorded as asked. An empty answer leaves accepted false, which cancels; with
  // no answer queued the chooser finishes with its path unchanged.
  void fileChooserOpen(FileChooserRequest& request) override {
    choosers.push_back(request);
    request.done = true;
    if (!chooserAnswers.empty()) {
      request.path = chooserAnswers.front();
      request.accepted = !request.path.empty();
      chooserAnswers.pop_front();
    }
  }
  void fileChooserClose(FileChooserRequest&) override {}
  void dialogOpen(HWND) override {}
  void dialogChanged(HWND dialog) override { noteEditText(dialog); }
  void dialogClose(HWND) override {}

 private:
  void noteEditText(HWND window) {
    // When a control is passed, its parent dialog is searched, and editText changes only if
    // control 1006 exists.
    HWND dialog = window->kind == WindowObject::Kind::Control ? window->parent : window;
    if (HWND edit = dialogItem(dialog, 1006)) editText = edit->text;
  }
};

inline LRESULT logsTestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

// Started once for the whole test program; returns the main window.
inline HWND logsTestWindow() {
  // The static initialiser runs once: it installs this backend, then registers the window class
  // and creates the main window.
  static HWND window = [] {
    platformStartWithBackend(std::make_unique<LogsTestBackend>());
    shellState.instance = &kestraResources;
    WNDCLASSW c{};
    c.lpfnWndProc = logsTestWindowProc;
    c.hInstance = shellState.instance;
    c.lpszClassName = u"LogsTest";
    RegisterClassW(&c);
    return CreateWindowExW(0, u"LogsTest", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                           shellState.instance, nullptr);
  }();
  return window;
}

// The backend, emptied of what earlier tests left.
inline LogsTestBackend& logsTestBackend() {
  logsTestWindow();
  // The window is started first, so the current backend is the LogsTestBackend this cast expects;
  // reset clears what earlier tests left.
  auto& backend = *static_cast<LogsTestBackend*>(currentBackend());
  backend.reset();
  return backend;
}

// The helpers build actions: press only a button, type only a control and its text.
inline LogsTestBackend::Action press(int button) { return {button, 0, {}}; }
inline LogsTestBackend::Action type(int control, std::u16string text) {
  return {0, control, std::move(text)};
}
