// A backend for the message core's tests: each wait for input runs the next
// step the test queued (posting messages, answering a request, an idle
// pass); with no step left it quits the loop with code 99.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/windows_internal.h"

class FakeBackend : public Backend {
 public:
  using Step = std::function<Wait()>;

  int width = 320;
  int height = 240;
  std::deque<Step> steps;
  int presents = 0;
  int waits = 0;
  bool lastPaintPending = false;
  std::vector<std::string> events;
  MessageBoxRequest* box = nullptr;
  FileChooserRequest* chooser = nullptr;
  bool answerAtOnce = true;  // boxes and choosers answered inside open
  FileChooserRequest chooserAnswer;

  void idle(int passes = 1) {
    for (int i = 0; i < passes; ++i) steps.push_back([] { return Wait::IdlePass; });
  }
  void then(std::function<void()> action) {
    steps.push_back([action] {
      action();
      return Wait::Input;
    });
  }

  int screenWidth() const override { return width; }
  int screenHeight() const override { return height; }
  Wait waitForInput(bool paintPending) override {
    ++waits;
    lastPaintPending = paintPending;
    if (steps.empty()) {
      PostQuitMessage(99);
      return Wait::Input;
    }
    Step step = std::move(steps.front());
    steps.pop_front();
    return step();
  }
  void present(const BitmapObject&) override { ++presents; }
  void commandBarBuild(HWND, const MenuTemplate&) override { events.push_back("bar build"); }
  void commandBarAddClose(HWND) override { events.push_back("bar close button"); }
  void commandBarShow(HWND, bool shown) override { events.push_back(shown ? "bar show" : "bar hide"); }
  void commandBarDestroy(HWND) override { events.push_back("bar destroy"); }
  void taskBarShow(bool shown) override { events.push_back(shown ? "task show" : "task hide"); }
  void messageBoxOpen(MessageBoxRequest& request) override {
    box = &request;
    if (answerAtOnce) request.done = true;
  }
  void messageBoxClose(MessageBoxRequest&) override { box = nullptr; }
  void fileChooserOpen(FileChooserRequest& request) override {
    chooser = &request;
    events.push_back("chooser open");
    if (answerAtOnce) {
      request.done = true;
      request.accepted = chooserAnswer.accepted;
      request.path = chooserAnswer.path;
    }
  }
  void fileChooserClose(FileChooserRequest&) override { chooser = nullptr; }
  void dialogOpen(HWND dialog) override {
    events.push_back("dialog open " + std::to_string(dialog->resourceId));
  }
  void dialogChanged(HWND) override { events.push_back("dialog changed"); }
  void dialogClose(HWND dialog) override {
    events.push_back("dialog close " + std::to_string(dialog->resourceId) + " " +
                     std::to_string(dialog->dialogResult));
  }
};

// Installs a fresh fake backend for one test and takes it down after.
struct FakePlatform {
  FakeBackend* backend;
  FakePlatform() {
    auto owned = std::make_unique<FakeBackend>();
    backend = owned.get();
    platformStartWithBackend(std::move(owned));
  }
  ~FakePlatform() { platformStop(); }
  FakeBackend* operator->() { return backend; }
};

// The program's loop: fetch, accelerators, dispatch; returns the quit code.
inline int runMessageLoop(HACCEL accelerators = nullptr) {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (accelerators && TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return int(msg.wParam);
}
