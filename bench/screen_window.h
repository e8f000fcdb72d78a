// The benchmarks' map window: a headless 1920 x 1080 screen and a plain
// window on it that map paints draw into.
#pragma once

#include "core/shell_state.h"
#include "platform/host.h"
#include "resources/resources.h"

inline LRESULT benchWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Null when the headless platform cannot start.
inline HWND benchScreenWindow() {
  HostOptions options;
  options.headless = true;
  options.screenWidth = 1920;
  options.screenHeight = 1080;
  if (!platformStart(options)) return nullptr;
  shellState.instance = &kestraResources;
  WNDCLASSW c{};
  c.lpfnWndProc = benchWindowProc;
  c.hInstance = shellState.instance;
  c.lpszClassName = u"MapBench";
  RegisterClassW(&c);
  return CreateWindowExW(0, u"MapBench", u"", WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr,
                         shellState.instance, nullptr);
}
