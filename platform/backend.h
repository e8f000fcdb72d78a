// What differs between the headless script backend and a real window. The
// message core (windows, queue, paint rule, dialogs' window objects and their
// texts) is shared; a backend only supplies input, presents the screen and
// shows the command bar, the task bar, message boxes, file choosers and
// dialogs. Everything runs on the one program thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"

struct BitmapObject;

// A message box waiting for its answer. The backend sets `done` (and
// `result`) when the user answers; it may do so inside messageBoxOpen.
struct MessageBoxRequest {
  HWND owner = nullptr;
  std::u16string caption;
  std::u16string text;
  UINT type = MB_OK;
  bool done = false;
  int result = IDOK;
};

// An open-file chooser waiting for its answer. `filters` are the (text,
// pattern) pairs of the program's filter list, e.g. ("(*.bmp)", "*.bmp").
// The backend sets `done`, and `accepted` with `path` for a chosen file.
// `maxChars` is the longest path the program's buffer takes; the core refuses
// a longer one like a cancel, whatever the backend does.
struct FileChooserRequest {
  HWND owner = nullptr;
  std::u16string title;
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  std::u16string initialPath;
  DWORD flags = 0;
  size_t maxChars = 0;
  bool done = false;
  bool accepted = false;
  std::u16string path;
};

class Backend {
 public:
  enum class Wait {
    Input,     // returned after input (or nothing): the core looks at the queue again
    IdlePass,  // an idle paint is due now: WM_PAINT to a window that needs painting
  };

  virtual ~Backend() = default;

  // Size of the map area: SM_CXSCREEN/SM_CYSCREEN and the screen framebuffer.
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;

  // Called when the message queue is empty, no quit is pending and no timer
  // is due. Turns input into posted messages (PostMessageW) and returns; with
  // `paintPending` it returns IdlePass once an idle paint is due (a real window
  // paces these to the display's refresh rate and sleeps in between). A
  // backend that sleeps wakes when the next timer comes due
  // (millisecondsToNextTimer); the core then hands out its WM_TIMER. A backend must return
  // after any event that may have answered a pending request, so modal loops
  // see it. To end the run it may call PostQuitMessage.
  virtual Wait waitForInput(bool paintPending) = 0;

  // From any thread: something the program waits for has come in (a map
  // tile); the backend's wait should return soon and a paint follow.
  virtual void wakeFromAnyThread() {}

  // GetTickCount: real milliseconds since start-up unless the backend keeps its own clock.
  virtual DWORD tickCount() const;

  // The screen framebuffer after ReleaseDC/EndPaint.
  virtual void present(const BitmapObject& screen) = 0;

  // The command bar (one at a time), built from a menu of the module.
  virtual void commandBarBuild(HWND bar, const MenuTemplate& menu) = 0;
  virtual void commandBarAddClose(HWND bar) = 0;  // its close button posts WM_CLOSE to the bar's parent
  virtual void commandBarShow(HWND bar, bool shown) = 0;
  virtual void commandBarDestroy(HWND bar) = 0;

  // The status strip standing for the shell's task bar.
  virtual void taskBarShow(bool shown) = 0;

  virtual void messageBoxOpen(MessageBoxRequest& request) = 0;
  // The modal loop has ended (answered, or the run is quitting): take it down.
  virtual void messageBoxClose(MessageBoxRequest& request) = 0;
  virtual void fileChooserOpen(FileChooserRequest& request) = 0;
  virtual void fileChooserClose(FileChooserRequest& request) = 0;

  // Dialogs: the core keeps the dialog window, its controls (children) and
  // their texts; see platform/windows_internal.h to read them. dialogOpen
  // comes before WM_INITDIALOG, so a backend should show the dialog only once
  // it waits for input. Button presses are posted as WM_COMMAND with the
  // button's identifier, Escape and the close box as WM_COMMAND IDCANCEL;
  // edited texts go back through setControlTextFromUser.
  virtual void dialogOpen(HWND dialog) = 0;
  // The program moved the dialog or changed a control's text.
  virtual void dialogChanged(HWND dialog) = 0;
  // Called as the dialog window goes; its result is in the window object.
  virtual void dialogClose(HWND dialog) = 0;
};

// Chooses the backend: the script backend for --headless, else the registered
// real one. The real backend's factory returns null when it cannot start (no
// display), after printing why on standard error.
using RealBackendFactory = std::unique_ptr<Backend> (*)(const HostOptions& options);
void registerRealBackend(RealBackendFactory factory);
// The real backend from the window module beside the program; null after
// saying why on standard error.
std::unique_ptr<Backend> makeWindowModuleBackend(const HostOptions& options);

// Starts the message core over a given backend (tests use their own).
void platformStartWithBackend(std::unique_ptr<Backend> backend);
Backend* currentBackend();

// The host's hooks (null until set).
DumpProvider currentDumpProvider();
CanvasProvider currentCanvasProvider();
StatusProvider currentStatusProvider();
ViewStatusProvider currentViewStatusProvider();
HINSTANCE currentProgramModule();
