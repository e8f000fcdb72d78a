// A backend for the shell's tests: message boxes and choosers are answered
// at once, an open dialog gets the presses the test queued (then IDCANCEL),
// and with nothing left to do the loop quits with code 99.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/shell_state.h"
#include "map/view_state.h"
#include "platform/backend.h"
#include "platform/script/transcript.h"
#include "platform/windows_internal.h"

class ShellBackend : public Backend {
 public:
  int width = 320;
  int height = 240;
  std::vector<std::string> events;
  std::deque<int> dialogPresses;
  int dialogWaits = 0;
  RECT closedDialogRect{};  // where the last dialog was when it closed

  int screenWidth() const override { return width; }
  int screenHeight() const override { return height; }
  Wait waitForInput(bool) override {
    HWND dialog = topModalDialog();
    // A dialog that never ends would hang the test: give up after a while.
    if (dialog != nullptr && ++dialogWaits < 20) {
      int id = IDCANCEL;
      if (!dialogPresses.empty()) {
        id = dialogPresses.front();
        dialogPresses.pop_front();
      }
      PostMessageW(dialog, WM_COMMAND, WPARAM(id), 0);
      return Wait::Input;
    }
    PostQuitMessage(99);
    return Wait::Input;
  }
  void present(const BitmapObject&) override {}
  void commandBarBuild(HWND, const MenuTemplate&) override { events.push_back("bar build"); }
  void commandBarAddClose(HWND) override { events.push_back("bar close button"); }
  void commandBarShow(HWND, bool shown) override { events.push_back(shown ? "bar show" : "bar hide"); }
  void commandBarDestroy(HWND) override { events.push_back("bar destroy"); }
  void taskBarShow(bool shown) override { events.push_back(shown ? "task show" : "task hide"); }
  void messageBoxOpen(MessageBoxRequest& request) override {
    events.push_back("msgbox \"" + utf16ToUtf8(request.caption) + "\" \"" + utf16ToUtf8(request.text) + "\"");
    request.done = true;
    request.result = IDOK;
  }
  void messageBoxClose(MessageBoxRequest&) override {}
  void fileChooserOpen(FileChooserRequest& request) override {
    events.push_back("chooser");
    request.done = true;
    request.accepted = false;
  }
  void fileChooserClose(FileChooserRequest&) override {}
  void dialogOpen(HWND dialog) override {
    events.push_back("dialog " + std::to_string(dialog->resourceId) + " open");
  }
  void dialogChanged(HWND) override {}
  void dialogClose(HWND dialog) override {
    closedDialogRect = dialog->rect;
    events.push_back("dialog " + std::to_string(dialog->resourceId) + " end " +
                     std::to_string(dialog->dialogResult));
  }
};

// A fresh platform over a ShellBackend for one test; the shell's records
// start anew, since handles of an earlier platform are gone.
struct ShellPlatform {
  ShellBackend* backend;
  explicit ShellPlatform(int width = 320, int height = 240) {
    shellState = ShellState{};
    viewState = ViewState{};
    auto owned = std::make_unique<ShellBackend>();
    owned->width = width;
    owned->height = height;
    backend = owned.get();
    platformStartWithBackend(std::move(owned));
  }
  ~ShellPlatform() {
    // The markers the first paint loaded belong to this run.
    for (HDC dc : {viewState.fixMarkerDc, viewState.noFixMarkerDc, viewState.fixMarkerSmallDc,
                   viewState.noFixMarkerSmallDc})
      if (dc != nullptr) DeleteDC(dc);
    for (HBITMAP bitmap :
         {viewState.fixMarker, viewState.noFixMarker, viewState.fixMarkerSmall, viewState.noFixMarkerSmall})
      if (bitmap != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    viewState = ViewState{};
    platformStop();
  }
  ShellBackend* operator->() { return backend; }
};
