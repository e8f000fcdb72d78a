/*
 * Implements the test backend's answers to the platform. Each wait for input first runs a queued
 * step. With no step queued, it drives the topmost modal dialog with queued actions, and cancels
 * the dialog when no actions are left. Message boxes and choosers are logged and, while
 * answerAtOnce holds, marked done at once, with choosers taking their paths from a queue.
 * testWindow starts the shared platform once, and testBackend clears that platform's backend
 * before handing it to a test.
 */
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include "core/shell_state.h"
#include "platform/utf8.h"
#include "resources/resources.h"

namespace {

// A dialog that ignores IDCANCEL would hang the test: give up after these.
constexpr int kUnansweredWaits = 20;

}  // namespace

// Each pass queues its own step returning IdlePass, so idle(3) makes the next three waits report
// idle passes before any dialog is touched.
void TestBackend::idle(int passes) {
  for (int i = 0; i < passes; ++i) steps.push_back([] { return Wait::IdlePass; });
}

// The action runs when a wait pops this step, in queue order with any idle passes, and that wait
// then reports Input.
void TestBackend::then(std::function<void()> action) {
  steps.push_back([action = std::move(action)] {
    action();
    return Wait::Input;
  });
}

// unansweredWaits_, box, chooser, quitCode, idleWaitFails, width, height and lastPaintPending keep
// their values.
void TestBackend::clear() {
  log.clear();
  boxes.clear();
  choosers.clear();
  shownTexts.clear();
  chooserAnswers.clear();
  actions.clear();
  steps.clear();
  answerAtOnce = true;
  ticks.reset();
  closedDialogRect = RECT{};
  dialogChanges = presents = waits = 0;
}

// Swapping hands over the strings without copying and leaves log empty.
std::vector<std::string> TestBackend::takeLog() {
  std::vector<std::string> taken;
  taken.swap(log);
  return taken;
}

Backend::Wait TestBackend::waitForInput(bool paintPending) {
  ++waits;
  lastPaintPending = paintPending;
  // While a step is queued, the wait neither posts to a dialog nor quits.
  if (!steps.empty()) {
    Step step = std::move(steps.front());
    steps.pop_front();
    return step();
  }
  HWND dialog = topModalDialog();
  // With no dialog open, or after twenty unanswered cancels, the loop is ended. A stuck dialog
  // always fails the test, while an idle wait fails it only when idleWaitFails is set.
  if (dialog == nullptr || unansweredWaits_ >= kUnansweredWaits) {
    if (idleWaitFails || dialog != nullptr)
      ADD_FAILURE() << (dialog ? "the dialog does not close" : "waiting for input with no dialog open");
    PostQuitMessage(quitCode);
    return Wait::Input;
  }
  // The counted cancel is what lets a dialog that ignores IDCANCEL reach the limit above.
  if (actions.empty()) {
    ++unansweredWaits_;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return Wait::Input;
  }
  Action action = std::move(actions.front());
  actions.pop_front();
  // With press 0, the text is entered as typed by the user, and the texts of all controls are then
  // noted again.
  if (action.press != 0) {
    PostMessageW(dialog, WM_COMMAND, WPARAM(action.press), 0);
  } else {
    setControlTextFromUser(dialogItem(dialog, action.control), action.text);
    noteTexts(dialog);
  }
  return Wait::Input;
}

void TestBackend::messageBoxOpen(MessageBoxRequest& request) {
  boxes.push_back(request.caption + u": " + request.text);
  log.push_back(utf16ToUtf8(boxes.back()));
  box = &request;
  if (answerAtOnce) request.done = true;
}

void TestBackend::fileChooserOpen(FileChooserRequest& request) {
  choosers.push_back(request);
  std::string filters;
  // Each filter adds "text|pattern|", so a single filter ends the log's filter part with a
  // trailing "|".
  for (auto& [text, pattern] : request.filters)
    filters += utf16ToUtf8(text) + "|" + utf16ToUtf8(pattern) + "|";
  log.push_back("chooser " + utf16ToUtf8(request.title) + " " + filters + " from " +
                utf16ToUtf8(request.initialPath));
  chooser = &request;
  if (!answerAtOnce) return;
  request.done = true;
  // With no answer queued, or an empty path, the chooser reports a cancel. A queued path is
  // accepted and consumed.
  request.accepted = false;
  if (!chooserAnswers.empty()) {
    request.path = chooserAnswers.front();
    request.accepted = !request.path.empty();
    chooserAnswers.pop_front();
  }
}

void TestBackend::dialogOpen(HWND dialog) {
  log.push_back("dialog " + std::to_string(dialog->resourceId) + " open");
}

void TestBackend::dialogChanged(HWND dialog) {
  ++dialogChanges;
  noteTexts(dialog);
}

void TestBackend::dialogClose(HWND dialog) {
  // Closing resets the count, so the limit applies to each dialog in turn.
  unansweredWaits_ = 0;
  closedDialogRect = dialog->rect;
  log.push_back("dialog " + std::to_string(dialog->resourceId) + " end " +
                std::to_string(dialog->dialogResult));
}

void TestBackend::noteTexts(HWND window) {
  // A change to a control notes the texts of every control under its parent dialog.
  HWND dialog = window->kind == WindowObject::Kind::Control ? window->parent : window;
  for (HWND control : dialog->children)
    if (control->kind == WindowObject::Kind::Control) shownTexts[control->controlId] = control->text;
}

TestPlatform::TestPlatform(int width, int height) {
  auto owned = std::make_unique<TestBackend>();
  owned->width = width;
  owned->height = height;
  // The raw pointer is taken before ownership moves into the platform start.
  backend = owned.get();
  platformStartWithBackend(std::move(owned));
}

TestPlatform::~TestPlatform() { platformStop(); }

namespace {

LRESULT testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND testWindow() {
  // The static initialiser runs once per program, so every test shares this platform, class and
  // window. Here, idle waits fail the test.
  static HWND window = [] {
    auto backend = std::make_unique<TestBackend>();
    backend->idleWaitFails = true;
    platformStartWithBackend(std::move(backend));
    shellState.instance = &kestraResources;
    WNDCLASSW c{};
    c.lpfnWndProc = testWindowProc;
    c.hInstance = shellState.instance;
    c.lpszClassName = u"KestraTest";
    RegisterClassW(&c);
    return CreateWindowExW(0, u"KestraTest", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                           shellState.instance, nullptr);
  }();
  return window;
}

TestBackend& testBackend() {
  testWindow();
  // testWindow above makes sure the shared platform exists; its current backend is taken as a
  // TestBackend.
  auto& backend = *static_cast<TestBackend*>(currentBackend());
  backend.clear();
  return backend;
}
