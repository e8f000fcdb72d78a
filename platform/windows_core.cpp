// The message core: window classes and objects, the queue, the paint rule,
// drawing contexts on the screen framebuffer, and the two bars.
#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <unordered_set>

#include "platform/backend.h"
#include "platform/raster_internal.h"
#include "platform/resource_module.h"
#include "platform/windows_internal.h"

namespace {

struct WindowClass {
  std::u16string name;
  WNDCLASSW wc;
};

// The due time is a tick count; it is compared through a signed difference, so a wrap of the
// counter does not stall the timer.
struct Timer {
  HWND window;
  UINT_PTR id;
  DWORD period;
  DWORD due;
  TIMERPROC proc;
};

// The whole state of the message core, reset to its defaults by windowsStop.
struct Core {
  Backend* backend = nullptr;
  std::vector<WindowClass> classes;
  // The windows alive, in creation order.
  std::vector<std::unique_ptr<WindowObject>> windows;
  // Destroyed windows are kept (marked) for a while, so a handle used just
  // after its window went is recognised rather than taken for a new window
  // at the same address; a long run of dialogs neither grows nor slows the
  // core.
  std::deque<std::unique_ptr<WindowObject>> retired;
  // The handles that isWindow accepts; a window leaves it when destroyed, though its object lives
  // on in retired.
  std::unordered_set<const WindowObject*> live;
  std::deque<MSG> queue;
  std::vector<Timer> timers;
  bool quitPending = false;
  int quitCode = 0;
  BitmapObject* framebuffer = nullptr;
  // Contexts handed out by BeginPaint and GetDC, so a release can tell its own contexts from any
  // other handle.
  std::unordered_set<DcObject*> windowDcs;
  std::vector<HWND> modal;
  HWND taskBar = nullptr;
  HWND commandBar = nullptr;
  bool shift = false;
  bool control = false;
  POINT lastPoint{};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Core core;

std::u16string copyText(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

DWORD tickCount() {
  auto elapsed = std::chrono::steady_clock::now() - core.start;
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// Client coordinates: the origin is the client's top-left, and a caption takes its height off the
// bottom, e.g. a 100×80 dialog with a 16-pixel caption has a 100×64 client.
RECT clientRect(const WindowObject* w) { return {0, 0, width(w->rect), height(w->rect) - w->captionHeight}; }

void invalidateAll(WindowObject* w) {
  RECT client = clientRect(w);
  // A window with an empty client has nothing to paint and is left unmarked.
  if (client.right <= 0 || client.bottom <= 0) return;
  w->needsPaint = true;
  w->update = client;
}

void validate(WindowObject* w) {
  w->needsPaint = false;
  w->update = {};
}

// Children hold screen coordinates too, so moving a window moves every descendant by the same
// amount.
void offsetTree(WindowObject* w, int dx, int dy) {
  w->rect.left += dx;
  w->rect.right += dx;
  w->rect.top += dy;
  w->rect.bottom += dy;
  for (WindowObject* child : w->children) offsetTree(child, dx, dy);
}

WindowObject* dialogOf(WindowObject* w) {
  for (; w; w = w->parent)
    if (w->kind == WindowObject::Kind::Dialog) return w;
  return nullptr;
}

// Every window context draws into the screen framebuffer; the window is recorded with it.
HDC newWindowDc(HWND window) {
  auto* dc = new DcObject;
  dc->bitmap = core.framebuffer;
  dc->window = window;
  core.windowDcs.insert(dc);
  return dc;
}

bool releaseWindowDc(HDC dc) {
  auto found = core.windowDcs.find(dc);
  if (found == core.windowDcs.end()) return false;
  core.windowDcs.erase(found);
  // Whatever the program left selected must not point at the freed context.
  releaseDcSelections(dc);
  delete dc;
  // Each release shows the framebuffer, so a finished paint or GetDC drawing reaches the screen at
  // once.
  if (core.backend && core.framebuffer) core.backend->present(*core.framebuffer);
  return true;
}

// The first visible window of a registered class that needs painting, main
// window first.
WindowObject* windowNeedingPaint() {
  for (auto& w : core.windows)
    if (!w->destroyed && w->visible && w->kind == WindowObject::Kind::Normal && w->needsPaint) return w.get();
  return nullptr;
}

// A timer whose time has come, as its WM_TIMER; it comes again a period from now.
bool dueTimer(MSG* msg) {
  // The first due timer in the list wins. The next due time counts from now rather than from the
  // old due time, so missed periods do not pile up: due 100, period 50, seen at 180 gives next due
  // 230. The timer procedure travels in lParam for DispatchMessageW.
  const DWORD now = GetTickCount();
  for (Timer& t : core.timers) {
    if (int32_t(now - t.due) < 0) continue;
    t.due = now + t.period;
    *msg = MSG{t.window, WM_TIMER, t.id, LPARAM(t.proc), now, core.lastPoint};
    return true;
  }
  return false;
}

enum class Pump { Message, Nothing, Quit };

// One step of every message loop: a queued message, else the quit, else a
// timer that is due, else the backend's input or an idle paint.
Pump pumpOnce(MSG* msg) {
  // Messages for windows destroyed after posting are dropped; those with no window are kept as
  // thread messages.
  while (!core.queue.empty()) {
    *msg = core.queue.front();
    core.queue.pop_front();
    if (msg->hwnd && !isWindow(msg->hwnd)) continue;
    return Pump::Message;
  }
  // The quit comes only after the queue is empty, so messages posted before PostQuitMessage are
  // still delivered.
  if (core.quitPending) {
    core.quitPending = false;
    *msg = MSG{nullptr, WM_QUIT, WPARAM(core.quitCode), 0, tickCount(), core.lastPoint};
    return Pump::Quit;
  }
  if (dueTimer(msg)) return Pump::Message;
  if (!core.backend) {
    // Nothing can ever arrive: end the loop rather than hang.
    *msg = MSG{nullptr, WM_QUIT, 0, 0, tickCount(), core.lastPoint};
    return Pump::Quit;
  }
  // WM_PAINT is never queued: it is made here when the backend reports an idle pass, so many
  // invalidations merge into one paint. The window is looked up again because the wait may have
  // changed what needs painting.
  if (core.backend->waitForInput(windowNeedingPaint() != nullptr) == Backend::Wait::IdlePass) {
    if (WindowObject* w = windowNeedingPaint()) {
      *msg = MSG{w, WM_PAINT, 0, 0, tickCount(), core.lastPoint};
      return Pump::Message;
    }
  }
  return Pump::Nothing;
}

LRESULT callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isWindow(window)) return 0;
  // The mouse position is kept from lParam as signed 16-bit halves, so points left of or above the
  // window stay negative; later messages carry it as their pt.
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
    core.lastPoint = {LONG(int16_t(LOWORD(lParam))), LONG(int16_t(HIWORD(lParam)))};
  // Controls with behaviour of their own (list boxes) have a procedure too.
  if (window->proc) return window->proc(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Retired objects keep their memory, so their addresses cannot be handed to new windows until the
// oldest of these 256 is freed.
constexpr size_t kRetiredWindows = 256;

void retire(WindowObject* w) {
  auto found =
      std::find_if(core.windows.begin(), core.windows.end(), [w](const auto& p) { return p.get() == w; });
  if (found == core.windows.end()) return;
  // Ownership moves to retired, so the object outlives its handle and later stale calls find it
  // marked destroyed.
  core.retired.push_back(std::move(*found));
  core.windows.erase(found);
  if (core.retired.size() > kRetiredWindows) core.retired.pop_front();
}

void destroyTree(WindowObject* w) {
  if (w->destroyed) return;
  w->visible = false;
  callWindow(w, WM_DESTROY, 0, 0);
  // Children go after their parent heard WM_DESTROY, as the platform does.
  std::vector<WindowObject*> children = w->children;
  for (WindowObject* child : children) destroyTree(child);
  if (w->destroyed) return;  // destroyed again from inside its own WM_DESTROY
  if (w->kind == WindowObject::Kind::Dialog && w->shownByBackend) {
    w->shownByBackend = false;
    if (core.backend) core.backend->dialogClose(w);
  }
  if (w->kind == WindowObject::Kind::CommandBar && core.commandBar == w) {
    if (core.backend) core.backend->commandBarDestroy(w);
    core.commandBar = nullptr;
  }
  if (w == core.taskBar) core.taskBar = nullptr;
  // Timers and queued messages of the window go with it, so none reach a dead handle.
  std::erase_if(core.timers, [w](const Timer& t) { return t.window == w; });
  w->destroyed = true;
  core.live.erase(w);
  if (w->parent) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  }
  std::erase_if(core.queue, [w](const MSG& m) { return m.hwnd == w; });
  retire(w);
}

}  // namespace

// ---------------------------------------------------------------- core doors

bool isWindow(HWND window) { return window && core.live.count(window) != 0; }

HWND mainWindow() {
  for (auto& w : core.windows)
    if (!w->destroyed && w->kind == WindowObject::Kind::Normal && !w->parent) return w.get();
  return nullptr;
}

HICON windowClassIcon(HWND window) {
  if (!isWindow(window)) return nullptr;
  for (auto& c : core.classes)
    if (c.name == window->className) return c.wc.hIcon;
  return nullptr;
}

HWND taskBarWindow() { return core.taskBar; }
HWND topModalDialog() { return core.modal.empty() ? nullptr : core.modal.back(); }
BitmapObject* screenFramebuffer() { return core.framebuffer; }
bool commandBarShown() { return core.commandBar && core.commandBar->visible; }
bool taskBarShown() { return core.taskBar && core.taskBar->visible; }
const MenuTemplate* commandBarMenu() { return core.commandBar ? core.commandBar->menu : nullptr; }
bool commandBarHasClose() { return core.commandBar && core.commandBar->closeButton; }
bool windowNeedsPaint(HWND window) { return isWindow(window) && window->needsPaint; }

long millisecondsToNextTimer() {
  const DWORD now = GetTickCount();
  long next = -1;
  for (const Timer& t : core.timers) {
    // An overdue timer counts as 0; with timers due in 30 ms and 5 ms ago the answer is 0.
    const long left = std::max<long>(0, int32_t(t.due - now));
    if (next < 0 || left < next) next = left;
  }
  return next;
}

POINT clientOrigin(HWND window) {
  // A null window is the screen, whose client origin is 0,0.
  if (!window) return {0, 0};
  return {window->rect.left, window->rect.top + window->captionHeight};
}

HWND dialogItem(HWND dialog, int itemId) {
  if (!isWindow(dialog)) return nullptr;
  for (WindowObject* child : dialog->children)
    if (child->kind == WindowObject::Kind::Control && child->controlId == itemId) return child;
  return nullptr;
}

void setControlTextFromUser(HWND control, std::u16string text) {
  if (isWindow(control)) control->text = std::move(text);
}

void dialogChangedNotice(HWND window) {
  WindowObject* dialog = dialogOf(window);
  if (dialog && dialog->shownByBackend && core.backend) core.backend->dialogChanged(dialog);
}

void setKeyModifiers(bool shift, bool control) {
  core.shift = shift;
  core.control = control;
}

HWND createPlatformWindow(WindowObject::Kind kind, HWND parent, std::u16string className, std::u16string text,
                          DWORD style, RECT rect) {
  auto w = std::make_unique<WindowObject>();
  w->kind = kind;
  w->className = std::move(className);
  w->text = std::move(text);
  w->style = style;
  w->rect = rect;
  w->visible = (style & WS_VISIBLE) != 0;
  // A parent that is not a live window is ignored and the window is created top-level. Neither
  // WM_CREATE nor a paint is sent here.
  if (isWindow(parent)) {
    w->parent = parent;
    parent->children.push_back(w.get());
  }
  HWND handle = w.get();
  core.live.insert(handle);
  core.windows.push_back(std::move(w));
  return handle;
}

bool runModalLoop(const std::function<bool()>& finished) {
  while (!finished()) {
    MSG msg;
    switch (pumpOnce(&msg)) {
      case Pump::Message:
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        break;
      // The quit is posted again so the outer GetMessageW loop ends as well.
      case Pump::Quit: PostQuitMessage(int(msg.wParam)); return false;
      case Pump::Nothing: break;
    }
  }
  return true;
}

void pushModalDialog(HWND dialog) { core.modal.push_back(dialog); }
void popModalDialog(HWND dialog) { std::erase(core.modal, dialog); }

void resizeScreen(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (core.framebuffer && core.framebuffer->width == width && core.framebuffer->height == height) return;
  // A drawing context still open on the old framebuffer keeps drawing there.
  bool inUse = false;
  // The old framebuffer is deleted only when no window context still draws into it.
  for (DcObject* dc : core.windowDcs) inUse = inUse || dc->bitmap == core.framebuffer;
  if (core.framebuffer && !inUse) DeleteObject(core.framebuffer);
  core.framebuffer = newBitmap(width, height, 32);
  if (HWND main = mainWindow()) {
    main->rect.right = main->rect.left + width;
    main->rect.bottom = main->rect.top + height;
    InvalidateRect(main, nullptr, FALSE);
    PostMessageW(main, WM_SIZE, 0, MAKELPARAM(width, height));
  }
}
Backend* currentBackend() { return core.backend; }

void windowsStart(Backend* backend) {
  // Any earlier state is cleared first, so a second start begins from nothing.
  windowsStop();
  core.backend = backend;
  core.start = std::chrono::steady_clock::now();
  // Without a backend there is no framebuffer; the task bar window is created either way.
  if (backend) core.framebuffer = newBitmap(backend->screenWidth(), backend->screenHeight(), 32);
  core.taskBar =
      createPlatformWindow(WindowObject::Kind::TaskBar, nullptr, u"HHTaskBar", u"", WS_VISIBLE, {});
}

void windowsStop() {
  for (DcObject* dc : core.windowDcs) delete dc;
  core.windowDcs.clear();
  if (core.framebuffer) DeleteObject(core.framebuffer);
  // Windows are freed here without WM_DESTROY; outstanding contexts are deleted first.
  core = Core{};
}

// ---------------------------------------------------------------- classes and windows

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  // Null, atom and empty names are rejected, as is a name already registered, so class names stay
  // unique.
  if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName)) return 0;
  std::u16string name(windowClass->lpszClassName);
  if (name.empty()) return 0;
  for (auto& c : core.classes)
    if (c.name == name) return 0;
  core.classes.push_back({name, *windowClass});
  core.classes.back().wc.lpszClassName = nullptr;  // the caller's buffer may not live on
  // Atoms are counted from 0xC000: the first class registered gets 0xC001.
  return ATOM(0xC000 + core.classes.size());
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int w, int h,
                     HWND parent, HMENU, HINSTANCE, void*) {
  if (!className || IS_INTRESOURCE(className)) return nullptr;
  const WindowClass* found = nullptr;
  for (auto& c : core.classes)
    if (c.name == className) found = &c;
  if (!found) return nullptr;
  if (parent && !isWindow(parent)) return nullptr;
  // A child's x and y are relative to its parent's client area: parent client origin (0,16) with x
  // 10, y 5 places it at (10,21). Negative sizes become 0.
  POINT origin = (style & WS_CHILD) && parent ? clientOrigin(parent) : POINT{0, 0};
  RECT rect{origin.x + x, origin.y + y, origin.x + x + std::max(w, 0), origin.y + y + std::max(h, 0)};
  HWND window =
      createPlatformWindow(WindowObject::Kind::Normal, parent, found->name, copyText(title), style, rect);
  window->exStyle = exStyle;
  window->proc = found->wc.lpfnWndProc;
  if (window->visible) invalidateAll(window);
  // A WM_CREATE answer of -1 destroys the window and fails the call.
  if (callWindow(window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE.
  return isWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
  if (!isWindow(window)) return FALSE;
  destroyTree(window);
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  if (!isWindow(window)) return FALSE;
  bool was = window->visible;
  // Any command other than SW_HIDE shows. The result is the previous visibility, not success.
  bool show = command != SW_HIDE;
  window->visible = show;
  switch (window->kind) {
    case WindowObject::Kind::TaskBar:
      if (core.backend) core.backend->taskBarShow(show);
      break;
    case WindowObject::Kind::CommandBar:
      if (core.backend && window == core.commandBar) core.backend->commandBarShow(window, show);
      break;
    case WindowObject::Kind::Normal:
      // A normal window is repainted only when it becomes visible; bars go to the backend, dialogs
      // and controls send a change notice.
      if (show && !was) invalidateAll(window);
      break;
    default: dialogChangedNotice(window); break;
  }
  return was ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  if (!isWindow(window)) return FALSE;
  if (window->kind == WindowObject::Kind::Normal && window->visible && window->needsPaint)
    callWindow(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  // A null window invalidates every normal window alive.
  if (!window) {
    for (auto& w : core.windows)
      if (!w->destroyed && w->kind == WindowObject::Kind::Normal) InvalidateRect(w.get(), rect, FALSE);
    return TRUE;
  }
  if (!isWindow(window)) return FALSE;
  if (window->kind != WindowObject::Kind::Normal) return TRUE;  // drawn by the backend
  RECT client = clientRect(window);
  RECT r = rect ? *rect : client;
  r.left = std::max(r.left, client.left);
  r.top = std::max(r.top, client.top);
  r.right = std::min(r.right, client.right);
  r.bottom = std::min(r.bottom, client.bottom);
  if (r.left >= r.right || r.top >= r.bottom) return TRUE;
  // The update region is kept as one bounding box: {0,0,10,10} then {20,5,30,15} gives
  // {0,0,30,15}.
  if (!window->needsPaint) {
    window->update = r;
  } else {
    window->update.left = std::min(window->update.left, r.left);
    window->update.top = std::min(window->update.top, r.top);
    window->update.right = std::max(window->update.right, r.right);
    window->update.bottom = std::max(window->update.bottom, r.bottom);
  }
  window->needsPaint = true;
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!isWindow(window) || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  paint->fErase = window->needsPaint ? TRUE : FALSE;
  paint->rcPaint = window->update;
  // The window is validated before drawing, so an invalidation made during the paint calls for
  // another.
  validate(window);
  paint->hdc = newWindowDc(window);
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  return releaseWindowDc(paint->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND window) {
  // A null window gives a context on the whole screen.
  if (window && !isWindow(window)) return nullptr;
  return newWindowDc(window);
}

int ReleaseDC(HWND, HDC dc) { return releaseWindowDc(dc) ? 1 : 0; }

int GetSystemMetrics(int index) {
  if (!core.backend) return 0;
  switch (index) {
    case SM_CXSCREEN: return core.backend->screenWidth();
    case SM_CYSCREEN: return core.backend->screenHeight();
    default: return 0;
  }
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  for (auto& w : core.windows) {
    if (w->destroyed) continue;
    // A null or atom class name matches any class; the first match in creation order is returned.
    if (className && !IS_INTRESOURCE(className) && w->className != className) continue;
    if (title && w->text != title) continue;
    return w.get();
  }
  return nullptr;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!isWindow(window) || !rect) return FALSE;
  *rect = window->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!isWindow(window) || !rect) return FALSE;
  *rect = clientRect(window);
  return TRUE;
}

HWND GetParent(HWND window) {
  if (!isWindow(window)) return nullptr;
  return window->parent;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int w, int h, UINT flags) {
  if (!isWindow(window)) return FALSE;
  if (!(flags & SWP_NOMOVE)) {
    // A child's position is in its parent's client coordinates.
    POINT origin = (window->style & WS_CHILD) && window->parent ? clientOrigin(window->parent) : POINT{0, 0};
    offsetTree(window, origin.x + x - window->rect.left, origin.y + y - window->rect.top);
  }
  if (!(flags & SWP_NOSIZE)) {
    window->rect.right = window->rect.left + std::max(w, 0);
    window->rect.bottom = window->rect.top + std::max(h, 0);
  }
  dialogChangedNotice(window);
  return TRUE;
}

// ---------------------------------------------------------------- messages

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts a thread message, which DispatchMessageW then drops.
  if (window && !isWindow(window)) return FALSE;
  core.queue.push_back(MSG{window, message, wParam, lParam, tickCount(), core.lastPoint});
  return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return callWindow(window, message, wParam, lParam);
}

// Filters are not supported: the program fetches every message of its thread.
BOOL GetMessageW(MSG* msg, HWND, UINT, UINT) {
  if (!msg) return FALSE;
  for (;;) {
    switch (pumpOnce(msg)) {
      case Pump::Message: return TRUE;
      case Pump::Quit: return FALSE;
      case Pump::Nothing: break;
    }
  }
}

// No character messages are made here; the result is always FALSE.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // A timer with a procedure calls that procedure instead of the window procedure, and only while
  // the window lives.
  if (msg->message == WM_TIMER && msg->lParam) {
    if (isWindow(msg->hwnd))
      reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  return callWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (!isWindow(window)) return 0;
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Alt alone or F10 goes to the window's menu: the bars come back to show it.
    case WM_SYSKEYUP:
    case WM_SYSKEYDOWN:
      // Alt released alone or F10 pressed shows the command bar, if this window owns it, and the
      // task bar.
      if ((message == WM_SYSKEYUP && wParam == WPARAM(VK_MENU)) ||
          (message == WM_SYSKEYDOWN && wParam == WPARAM(VK_F10))) {
        if (core.commandBar && core.commandBar->parent == window) CommandBar_Show(core.commandBar, TRUE);
        if (core.taskBar) ShowWindow(core.taskBar, SW_SHOW);
      }
      return 0;
    // Validating stops a procedure that forwards WM_PAINT without BeginPaint from being painted
    // again at every idle pass.
    case WM_PAINT: validate(window); return 0;
    default: return 0;
  }
}

// Milliseconds since the last windowsStart, in a DWORD.
DWORD Backend::tickCount() const { return ::tickCount(); }

// Window timers only: the program has no thread timers.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (!isWindow(window)) return 0;
  constexpr UINT shortest = 10;
  // Periods are clamped to at least 10 ms and at most 0x7FFFFFFF, so the signed due-time
  // comparison stays valid.
  const DWORD period = std::clamp<UINT>(elapse, shortest, 0x7FFFFFFF);
  const Timer timer{window, id, period, GetTickCount() + period, proc};
  // The same window and id replace the existing timer, restarting its period.
  auto same = [&](const Timer& t) { return t.window == window && t.id == id; };
  auto found = std::find_if(core.timers.begin(), core.timers.end(), same);
  if (found != core.timers.end()) {
    *found = timer;
  } else {
    core.timers.push_back(timer);
  }
  // An id of 0 is reported as 1.
  return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  return std::erase_if(core.timers, [&](const Timer& t) { return t.window == window && t.id == id; }) ? TRUE
                                                                                                      : FALSE;
}

// A backend may supply its own clock; without one the core's start time is used.
DWORD GetTickCount() { return core.backend ? core.backend->tickCount() : tickCount(); }

void PostQuitMessage(int exitCode) {
  // A second call before delivery replaces the exit code.
  core.quitPending = true;
  core.quitCode = exitCode;
}

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg) {
  if (!table || !msg || !isWindow(window)) return 0;
  // Alt comes from lParam bit 29; Shift and Ctrl come from what setKeyModifiers last stored.
  bool alt = (msg->lParam & (LPARAM(1) << 29)) != 0;
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  for (const ACCEL& entry : table->entries) {
    if (msg->wParam != entry.key) continue;
    if (((entry.fVirt & FALT) != 0) != alt) continue;
    // Virtual-key entries match key-down messages with exactly the same Shift and Ctrl; other
    // entries match character messages only.
    if (entry.fVirt & FVIRTKEY) {
      if (!keyDown) continue;
      if (((entry.fVirt & FSHIFT) != 0) != core.shift || ((entry.fVirt & FCONTROL) != 0) != core.control)
        continue;
    } else if (!character) {
      continue;
    }
    // The command is sent at once with 1 in the high word, and the first matching entry ends the
    // search.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- command bar

HWND CommandBar_Create(HINSTANCE, HWND parent, int id) {
  if (!isWindow(parent)) return nullptr;
  // A new bar replaces and destroys any existing one.
  if (core.commandBar) DestroyWindow(core.commandBar);  // one bar at a time
  HWND bar = createPlatformWindow(WindowObject::Kind::CommandBar, parent, u"CommandBar", u"", WS_CHILD, {});
  bar->controlId = id;
  core.commandBar = bar;
  return bar;
}

BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD) {
  if (!isWindow(bar) || bar->kind != WindowObject::Kind::CommandBar) return FALSE;
  // The menu comes from the module's resources; the backend builds it only for the current bar.
  const MenuTemplate* menu = findMenuResource(instance, menuId);
  if (!menu) return FALSE;
  bar->menu = menu;
  if (core.backend && bar == core.commandBar) core.backend->commandBarBuild(bar, *menu);
  return TRUE;
}

BOOL CommandBar_AddAdornments(HWND bar, DWORD, DWORD) {
  if (!isWindow(bar) || bar->kind != WindowObject::Kind::CommandBar) return FALSE;
  bar->closeButton = true;
  if (core.backend && bar == core.commandBar) core.backend->commandBarAddClose(bar);
  return TRUE;
}

BOOL CommandBar_Show(HWND bar, BOOL show) {
  if (!isWindow(bar) || bar->kind != WindowObject::Kind::CommandBar) return FALSE;
  // The backend is told through ShowWindow's command-bar case.
  ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
  return TRUE;
}
