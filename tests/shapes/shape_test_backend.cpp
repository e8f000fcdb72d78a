// The platform under the shape tests: a backend that records every message
// box, answers file choosers and presses dialog buttons from queues.
#include <gtest/gtest.h>

#include <deque>

#include "platform/backend.h"
#include "platform/script/transcript.h"
#include "platform/windows_internal.h"
#include "shape_test_support.h"

namespace {

// Stands in for the platform in the shape tests. Each message box, file chooser and dialog open or
// close appends one line to shapetest::shownMessages. Tests steer the choosers and the dialog
// buttons by filling chooserAnswers and dialogPresses before the code under test runs.
class RecordingBackend : public Backend {
 public:
  int screenWidth() const override { return 320; }
  int screenHeight() const override { return 240; }
  // While a modal dialog is on top, each wait posts one WM_COMMAND carrying the next queued
  // button, or IDCANCEL once the queue is empty. A dialog's modal loop therefore always ends
  // instead of waiting for input that never comes.
  Wait waitForInput(bool) override {
    if (HWND dialog = topModalDialog()) {
      int button = IDCANCEL;
      if (!shapetest::dialogPresses.empty()) {
        button = shapetest::dialogPresses.front();
        shapetest::dialogPresses.pop_front();
      }
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, 0), 0);
    }
    return Wait::Input;
  }
  void present(const BitmapObject&) override {}
  void commandBarBuild(HWND, const MenuTemplate&) override {}
  void commandBarAddClose(HWND) override {}
  void commandBarShow(HWND, bool) override {}
  void commandBarDestroy(HWND) override {}
  void taskBarShow(bool) override {}
  // Logged as "caption: text" and finished at once with IDOK, so code waiting on the box carries
  // on.
  void messageBoxOpen(MessageBoxRequest& request) override {
    shapetest::shownMessages.push_back(utf16ToUtf8(request.caption) + ": " + utf16ToUtf8(request.text));
    request.done = true;
    request.result = IDOK;
  }
  void messageBoxClose(MessageBoxRequest&) override {}
  // Logs the title, the filters as "text|pattern|" pairs and the start path, then pops one answer.
  // "cancel" rejects, and any other string becomes the chosen path. An empty queue also rejects.
  void fileChooserOpen(FileChooserRequest& request) override {
    std::string filters;
    for (auto& [text, pattern] : request.filters)
      filters += utf16ToUtf8(text) + "|" + utf16ToUtf8(pattern) + "|";
    shapetest::shownMessages.push_back("chooser " + utf16ToUtf8(request.title) + " " + filters + " from " +
                                       utf16ToUtf8(request.initialPath));
    request.done = true;
    request.accepted = false;
    if (!shapetest::chooserAnswers.empty()) {
      std::string answer = shapetest::chooserAnswers.front();
      shapetest::chooserAnswers.pop_front();
      request.accepted = answer != "cancel";
      if (request.accepted) request.path = utf8ToUtf16(answer);
    }
  }
  void fileChooserClose(FileChooserRequest&) override {}
  void dialogOpen(HWND dialog) override {
    shapetest::shownMessages.push_back("dialog " + std::to_string(dialog->resourceId) + " open");
  }
  void dialogChanged(HWND) override {}
  // Logged as "dialog <resource id> end <dialogResult>", so tests can see which button closed it.
  void dialogClose(HWND dialog) override {
    shapetest::shownMessages.push_back("dialog " + std::to_string(dialog->resourceId) + " end " +
                                       std::to_string(dialog->dialogResult));
  }
};

class PlatformEnvironment : public ::testing::Environment {
 public:
  // Runs once around the whole test program, so every test shares one platform and this recording
  // backend.
  void SetUp() override { platformStartWithBackend(std::make_unique<RecordingBackend>()); }
  void TearDown() override { platformStop(); }
};

// Registering during static initialisation lets gtest run SetUp before the first test; gtest takes
// ownership of the environment.
const auto* environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

}  // namespace

namespace shapetest {

std::vector<std::string> shownMessages;
std::deque<std::string> chooserAnswers;
std::deque<int> dialogPresses;

// Swapping hands back the whole log and leaves it empty, so each call sees only the lines since
// the previous one.
std::vector<std::string> takeMessages() {
  std::vector<std::string> taken;
  taken.swap(shownMessages);
  return taken;
}

}  // namespace shapetest
