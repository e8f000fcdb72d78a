// Start-up, the message loop and the main window procedure.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "app/app.h"
#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/program_state.h"
#include "core/serial_link.h"
#include "core/shell_state.h"
#include "core/view_state.h"
#include "gps/nmea_status.h"
#include "gps/receiver.h"
#include "map/panning.h"
#include "map/view.h"
#include "nav/nav_commands.h"
#include "nav/nav_view.h"
#include "nav/navigation.h"

namespace {

constexpr int nameLength = 100;
// The class keeps its name and the window its title for the whole run.
WCHAR className[nameLength];
WCHAR windowTitle[nameLength];

void fillDefaultName(WCHAR* buffer) {
  std::fill(buffer, buffer + nameLength, u'\0');
  const char16_t defaultName[] = u"KESTRA";
  std::copy(std::begin(defaultName), std::end(defaultName), buffer);
}

// A string that cannot be loaded leaves the buffer as it was.
void loadName(HINSTANCE instance, UINT id, WCHAR* buffer) {
  WCHAR loaded[nameLength] = {};
  if (LoadStringW(instance, id, loaded, nameLength) > 0) std::copy(loaded, loaded + nameLength, buffer);
}

// While the GPS runs the receive step also has a timer of its own, so the
// position, the status strip and the fix's hold go on with no map painting
// and nobody touching anything. Each step starts its period anew: it comes
// only when nothing else has run a step for that long.
constexpr UINT_PTR receiveTimer = 1;
constexpr UINT receivePeriod = 100;

void keepReceiveTimer(HWND window) {
  if (serialLink.running)
    SetTimer(window, receiveTimer, receivePeriod, nullptr);
  else
    KillTimer(window, receiveTimer);
}

// A press held this long in one place is a long press: the point dialog.
constexpr DWORD longPressTicks = 800;
constexpr int longPressSlack = 8;  // pixels a finger may wander
struct Press {
  bool held = false;
  DWORD tick = 0;
  int x = 0, y = 0;
};
Press press;

void forgetPress() { press = Press{}; }

[[maybe_unused]] const bool resetRegistered = registerStateReset(forgetPress);

void penDown(int x, int y) { press = {true, GetTickCount(), x, y}; }

void penMoved(int x, int y) {
  if (std::abs(x - press.x) > longPressSlack || std::abs(y - press.y) > longPressSlack) press.held = false;
}

bool longPressEnds(int x, int y) {
  penMoved(x, y);
  bool longPress = press.held && GetTickCount() - press.tick >= longPressTicks;
  press.held = false;
  return longPress;
}

// Navigation measures each fix the receive step leaves.
void stepNavigation() { navigationStep(currentNavFix(receiverStatus.speedKmh)); }

// The fix text is "no fix" until the first fix of the run.
void centreOnLastFix(HWND window) {
  if (std::u16string_view(gpsFix.fixText) == u"no fix") return;
  centreOnPosition(window, gpsFix.latitude, gpsFix.longitude);
}

}  // namespace

ATOM registerMainWindowClass(HINSTANCE instance, LPCWSTR name) {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KESTRA));
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = name;
  return RegisterClassW(&windowClass);
}

bool startApplication(HINSTANCE instance, int showCommand) {
  fillDefaultName(className);
  fillDefaultName(windowTitle);
  shellState.instance = instance;
  loadName(instance, IDS_CLASS, className);
  registerMainWindowClass(instance, className);
  loadName(instance, IDS_TITLE, windowTitle);

  setViewOverlay(drawNavigation);
  viewState.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  viewState.screenHeight = GetSystemMetrics(SM_CYSCREEN);

  HWND window = CreateWindowExW(0, className, windowTitle, WS_VISIBLE, 0, 0, viewState.screenWidth,
                                viewState.screenHeight, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return false;

  showTaskBar(SW_SHOW);
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  if (shellState.commandBar != nullptr) CommandBar_Show(shellState.commandBar, TRUE);
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  MessageBoxW(window, u"Do not operate this program while driving!", u"Warning!", MB_OK);
  return true;
}

int appMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
  if (!startApplication(instance, showCommand)) return 0;
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (TranslateAcceleratorW(msg.hwnd, accelerators, &msg) == 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return int(msg.wParam);
}

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stylus positions are two unsigned 16-bit halves: column low, row high.
  const int column = LOWORD(uintptr_t(lParam));
  const int row = HIWORD(uintptr_t(lParam));
  switch (message) {
    case WM_CREATE:
      shellState.commandBar = CommandBar_Create(shellState.instance, window, 1);
      CommandBar_InsertMenubar(shellState.commandBar, shellState.instance, IDM_MENU, 0);
      CommandBar_AddAdornments(shellState.commandBar, 0, 0);
      break;
    case WM_DESTROY:
      showTaskBar(SW_SHOW);
      if (shellState.commandBar != nullptr) DestroyWindow(shellState.commandBar);
      // Nothing may reach the destroyed bar through a stale handle.
      shellState.commandBar = nullptr;
      PostQuitMessage(0);
      break;
    case WM_PAINT: paintView(window); break;
    case WM_KEYDOWN:
      onKeyDown(window, int(wParam));
      if (wParam == WPARAM(VK_HOME)) centreOnLastFix(window);
      break;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      handleCommand(window, id);
      // "Stp" has just stopped the GPS: no receive step.
      if (id == IDM_STP) {
        keepReceiveTimer(window);
        return 0;
      }
      break;
    }
    case WM_TIMER:
      if (wParam != receiveTimer) return DefWindowProcW(window, message, wParam, lParam);
      break;
    case WM_MOUSEMOVE:
      penMoved(column, row);
      onPenMove(window, column, row);
      break;
    case WM_LBUTTONDOWN:
      penDown(column, row);
      onPenDown(window, column, row);
      break;
    case WM_LBUTTONUP:
      onPenUp(window, column, row);
      if (longPressEnds(column, row)) navigationPressAt(window, column, row);
      break;
    case WM_RBUTTONUP: navigationPressAt(window, column, row); break;
    case WM_LBUTTONDBLCLK: centreOnLastFix(window); break;
    case WM_MOUSEWHEEL: viewZoomStep(window, GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA); break;
    // A real window's new size; no receive step, as for the platform's own messages.
    case WM_SIZE: viewResize(window, column, row); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
  const LRESULT received = gpsReceiveStep();
  stepNavigation();
  keepReceiveTimer(window);
  return received;
}
