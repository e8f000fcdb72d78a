// The paint rule, the queue's order and the window life cycle.
#include <gtest/gtest.h>

#include "platform/raster_internal.h"
#include "tests/support/test_backend.h"

namespace {

// The program's loop: fetch, accelerators, dispatch; returns the quit code.
int runMessageLoop(HACCEL accelerators = nullptr) {
  // The loop ends when GetMessageW returns FALSE for WM_QUIT, whose wParam is the quit code; the
  // idle test expects 99 once its queued steps run out.
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    // A message the accelerator table handles is neither translated nor dispatched.
    if (accelerators && TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return int(msg.wParam);
}

// Shared between recordingProc and the tests, and reset before each run.
struct Recorder {
  std::vector<UINT> messages;
  int paints = 0;
  bool paintThroughDc = false;  // GetDC/ReleaseDC instead of BeginPaint/EndPaint
  HWND createdSeen = nullptr;
  bool failCreate = false;
};
Recorder rec;

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  rec.messages.push_back(message);
  switch (message) {
    // The handle is recorded even when -1 is returned, which makes creation fail; the failure test
    // then checks that it is no longer a window.
    case WM_CREATE: rec.createdSeen = window; return rec.failCreate ? -1 : 0;
    case WM_PAINT:
      ++rec.paints;
      if (rec.paintThroughDc) {
        HDC dc = GetDC(window);
        ReleaseDC(window, dc);
      } else {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
      }
      return 0;
    // Quit code 7 is what runMessageLoop returns after the window is closed.
    case WM_DESTROY: PostQuitMessage(7); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = Recorder{};
    WNDCLASSW wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = u"TestMain";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  HWND makeWindow(DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, u"TestMain", u"main", style, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                           nullptr);
  }
  TestPlatform platform;
};

// GetDC never validates, so every idle pass paints again; BeginPaint
// validates, so only the first does.
TEST_F(PaintTest, IdlePassesPaintAgainOnlyWhenPaintedThroughGetDc) {
  struct Case {
    bool throughDc;
    int expectedPaints;
  };
  // Trace: with BeginPaint the first of four idle passes paints and validates, so 1; with GetDC
  // the window stays invalid and all four paint, so 4. Each case installs its own backend, so it
  // registers the class and resets rec again.
  for (Case c : {Case{false, 1}, Case{true, 4}}) {
    SCOPED_TRACE(c.throughDc ? "GetDC" : "BeginPaint");
    platformStartWithBackend(std::make_unique<TestBackend>());
    // The cast holds because a TestBackend was installed on the line before.
    auto* backend = static_cast<TestBackend*>(currentBackend());
    WNDCLASSW wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = u"TestMain";
    RegisterClassW(&wc);
    rec = Recorder{};
    rec.paintThroughDc = c.throughDc;
    HWND w = makeWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(windowNeedsPaint(w)) << "a new visible window needs painting";
    backend->idle(4);
    EXPECT_EQ(runMessageLoop(), 99);
    EXPECT_EQ(rec.paints, c.expectedPaints);
    EXPECT_EQ(windowNeedsPaint(w), c.throughDc);
    EXPECT_EQ(backend->presents, c.expectedPaints) << "ReleaseDC and EndPaint present the screen";
  }
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndOnlyWhenNeeded) {
  HWND w = makeWindow();
  // UpdateWindow paints the pending window at once, without the message loop.
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(rec.paints, 1);
  EXPECT_FALSE(windowNeedsPaint(w));
  UpdateWindow(w);
  EXPECT_EQ(rec.paints, 1) << "a validated window is not painted";

  RECT part{10, 10, 20, 20};
  // Invalidating part of the client area is enough to need painting again.
  InvalidateRect(w, &part, TRUE);
  EXPECT_TRUE(windowNeedsPaint(w));
  UpdateWindow(w);
  EXPECT_EQ(rec.paints, 2);

  rec.paintThroughDc = true;
  // After the switch to GetDC painting, both UpdateWindow calls paint, taking the count from 2 to
  // 4.
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  UpdateWindow(w);
  EXPECT_EQ(rec.paints, 4) << "a window painted through GetDC keeps needing paint";
}

TEST_F(PaintTest, UpdateRegionIsClippedAndReportedByBeginPaint) {
  // Created hidden, so nothing is pending at creation.
  HWND w = makeWindow(0);  // hidden: nothing pending yet
  EXPECT_FALSE(windowNeedsPaint(w));
  RECT outside{400, 300, 500, 400};
  // The rectangle lies beyond the 320x240 client area and is clipped to nothing.
  InvalidateRect(w, &outside, TRUE);
  EXPECT_FALSE(windowNeedsPaint(w)) << "a rectangle off the client area adds nothing";
  // b is clipped to 0,100,15,240; its union with a gives the reported 0,20,30,240.
  RECT a{10, 20, 30, 40}, b{-5, 100, 15, 500};
  InvalidateRect(w, &a, TRUE);
  InvalidateRect(w, &b, TRUE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->bitmap, screenFramebuffer()) << "a window draws into the screen framebuffer";
  EXPECT_EQ(ps.rcPaint.left, 0);
  EXPECT_EQ(ps.rcPaint.top, 20);
  EXPECT_EQ(ps.rcPaint.right, 30);
  EXPECT_EQ(ps.rcPaint.bottom, 240);
  EXPECT_FALSE(windowNeedsPaint(w));
  EndPaint(w, &ps);
}

TEST_F(PaintTest, HiddenWindowsAreNotPaintedUntilShown) {
  HWND w = makeWindow(0);
  // Invalidated while hidden: the two idle passes do not paint, then showing it lets the next pass
  // paint once.
  InvalidateRect(w, nullptr, TRUE);
  platform->idle(2);
  platform->then([w] { ShowWindow(w, SW_SHOW); });
  platform->idle(1);
  runMessageLoop();
  EXPECT_EQ(rec.paints, 1);
  // The return value reports the window's visibility before the call.
  EXPECT_TRUE(ShowWindow(w, SW_HIDE)) << "ShowWindow tells it was visible";
}

// Posted messages come first, then the quit, and paint only when the queue
// is empty.
TEST_F(PaintTest, QueueOrderPostedThenQuitThenPaint) {
  HWND w = makeWindow();
  // Posted messages are returned without any wait for input, so waits stays 0.
  PostMessageW(w, WM_KEYDOWN, VK_LEFT, 1);
  PostMessageW(w, WM_COMMAND, 40003, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, WPARAM(VK_LEFT));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_COMMAND);
  EXPECT_EQ(platform->waits, 0);

  PostQuitMessage(3);
  platform->idle(1);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0)) << "the quit comes before any paint";
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, WPARAM(3));

  // The visible window has not been painted, so once the queue is empty the next fetch returns its
  // WM_PAINT.
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_TRUE(platform->lastPaintPending) << "the backend is told a paint is pending";
}

TEST_F(PaintTest, CloseDestroysThroughTheDefaultProcedure) {
  HWND w = makeWindow();
  EXPECT_EQ(rec.createdSeen, w) << "WM_CREATE runs inside CreateWindowExW";
  // recordingProc passes WM_CLOSE to DefWindowProcW, which destroys the window; its WM_DESTROY
  // posts quit 7.
  PostMessageW(w, WM_CLOSE, 0, 0);
  PostMessageW(w, WM_KEYDOWN, VK_UP, 1);  // dropped: its window is gone
  EXPECT_EQ(runMessageLoop(), 7);
  // The key message never reaches the procedure.
  EXPECT_EQ(rec.messages, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(isWindow(w));
  EXPECT_FALSE(PostMessageW(w, WM_CLOSE, 0, 0));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(mainWindow(), nullptr);
}

TEST_F(PaintTest, CreationFailsWhenCreateSaysSoOrTheClassIsUnknown) {
  // WM_CREATE answering -1 makes CreateWindowExW return null.
  rec.failCreate = true;
  EXPECT_EQ(makeWindow(), nullptr);
  EXPECT_FALSE(isWindow(rec.createdSeen));
  EXPECT_EQ(
      CreateWindowExW(0, u"NoSuchClass", u"", WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  WNDCLASSW again{};
  again.lpfnWndProc = recordingProc;
  again.lpszClassName = u"TestMain";
  // "TestMain" was already registered in SetUp, so this second registration returns 0.
  EXPECT_EQ(RegisterClassW(&again), 0) << "a class name is registered once";
}

TEST_F(PaintTest, ScreenMetricsAndWindowGeometry) {
  // Only the width changes; the height keeps its 240.
  platform->width = 800;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  HWND w = makeWindow();
  RECT r;
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  // The move keeps the size, so the right edge is 5 plus 320.
  SetWindowPos(w, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.right, 325);
  EXPECT_EQ(GetParent(w), nullptr);
}

}  // namespace
