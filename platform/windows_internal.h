// The window objects behind HWND and the message core's inner doors, for the
// platform's own units (dialogs, backends) and tests. The program sees only
// the handles of platform.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

class Backend;

struct WindowObject {
  enum class Kind { Normal, Dialog, Control, CommandBar, TaskBar };
  Kind kind = Kind::Normal;
  std::u16string className;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};            // window rectangle, screen coordinates
  int captionHeight = 0;  // the client area starts this far below rect.top
  WindowObject* parent = nullptr;
  std::vector<WindowObject*> children;
  WNDPROC proc = nullptr;
  bool visible = false;
  bool destroyed = false;
  bool needsPaint = false;  // the update region is not empty
  RECT update{};            // bounding box of the update region, client coordinates

  // Dialogs.
  DLGPROC dialogProc = nullptr;
  int resourceId = 0;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
  bool shownByBackend = false;

  // Dialog controls.
  int controlId = -1;
  DialogItemKind controlKind = DialogItemKind::Static;
  int iconId = 0;

  // List boxes: the entries, the one selected (-1: none), and a count of
  // resets. Between resets entries are only appended, so a backend showing
  // the list adds the new rows alone.
  std::vector<std::u16string> entries;
  int selected = -1;
  unsigned entriesResets = 0;

  // Command bar.
  const MenuTemplate* menu = nullptr;
  bool closeButton = false;
};

struct IconObject {
  int id = 0;
  PixelImage image{};
};

struct AcceleratorObject {
  std::vector<ACCEL> entries;
};

struct ResourceEntry {
  LPCWSTR type = nullptr;
  int id = 0;
  const void* data = nullptr;
};

// Dialog units to pixels: a fixed scale, so the "System" 8 text fits and
// buttons are large enough to touch.
constexpr int kDialogUnitX = 2;
constexpr int kDialogUnitY = 2;
constexpr int kCaptionHeight = 16;  // a dialog with WS_CAPTION, above its client area

// Core state, valid between platform start and stop.
bool isWindow(HWND window);
HWND mainWindow();      // the first top-level window of a registered class still alive
HWND taskBarWindow();   // the platform window of class "HHTaskBar"
HWND topModalDialog();  // the innermost dialog whose modal loop runs, or null
BitmapObject* screenFramebuffer();
bool commandBarShown();  // a command bar exists and is shown
bool taskBarShown();
const MenuTemplate* commandBarMenu();
bool commandBarHasClose();
bool windowNeedsPaint(HWND window);
// Milliseconds until the next timer comes due (0 when one is due now); -1
// when no timer is set. A backend that sleeps wakes for it.
long millisecondsToNextTimer();
// The screen took a new size (a real window resized): a new framebuffer, the
// main window following it, and WM_SIZE posted to that window.
void resizeScreen(int width, int height);
// The icon the window's class was registered with, or null.
HICON windowClassIcon(HWND window);

// Client rectangle origin of a window, in screen coordinates.
POINT clientOrigin(HWND window);
HWND dialogItem(HWND dialog, int itemId);
// An edit made by the user in a backend's dialog (no change notice goes back).
void setControlTextFromUser(HWND control, std::u16string text);
// Tells the backend that a shown dialog (or one of its controls) changed.
void dialogChangedNotice(HWND window);
// The procedure of every list box control: the LB_ messages.
LRESULT listBoxProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
// The user tapped entry `index` of a list box (twice for a double tap), or
// moved to it with the keys: it becomes the selection, and a list with
// LBS_NOTIFY posts its dialog LBN_SELCHANGE when the selection changed and
// LBN_DBLCLK for a double tap, so the dialog procedure runs in the program's
// loop, as for a button. False, changing nothing, for an entry the list does not have.
bool tapListEntry(HWND list, int index, bool twice);
// Shift and Ctrl as the backend last saw them (Alt travels in lParam bit 29).
void setKeyModifiers(bool shift, bool control);

// Windows for the platform's own units.
HWND createPlatformWindow(WindowObject::Kind kind, HWND parent, std::u16string className, std::u16string text,
                          DWORD style, RECT rect);
// Runs a modal loop until `finished` holds: fetches and dispatches messages,
// idle paints included. False when a quit message arrived (it is posted again
// for the outer loop).
bool runModalLoop(const std::function<bool()>& finished);
// Modal dialogs in their loops, innermost last.
void pushModalDialog(HWND dialog);
void popModalDialog(HWND dialog);

// Core lifecycle (platformStart/platformStop and tests).
void windowsStart(Backend* backend);
void windowsStop();
