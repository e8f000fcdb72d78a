// One platform for the map tests: a 320 x 240 screen, a main window, file
// choosers answered from a queue and message boxes written down.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/shell_state.h"
#include "platform/backend.h"
#include "platform/windows_internal.h"
#include "resources/resources.h"

class MapTestBackend : public Backend {
 public:
  std::deque<std::u16string> chooserAnswers;  // u"" cancels
  std::vector<FileChooserRequest> choosers;   // as the program asked
  std::vector<std::u16string> boxes;          // "caption: text"

  int screenWidth() const override { return 320; }
  int screenHeight() const override { return 240; }
  Wait waitForInput(bool) override {
    PostQuitMessage(0);
    return Wait::Input;
  }
  void present(const BitmapObject&) override {}
  void commandBarBuild(HWND, const MenuTemplate&) override {}
  void commandBarAddClose(HWND) override {}
  void commandBarShow(HWND, bool) override {}
  void commandBarDestroy(HWND) override {}
  void taskBarShow(bool) override {}
  void messageBoxOpen(MessageBoxRequest& request) override {
    boxes.push_back(request.caption + u": " + request.text);
    request.done = true;
  }
  void messageBoxClose(MessageBoxRequest&) override {}
  void fileChooserOpen(FileChooserRequest& request) override {
    choosers.push_back(request);
    request.done = true;
    if (!chooserAnswers.empty()) {
      request.path = chooserAnswers.front();
      request.accepted = !request.path.empty();
      chooserAnswers.pop_front();
    }
  }
  void fileChooserClose(FileChooserRequest&) override {}
  void dialogOpen(HWND) override {}
  void dialogChanged(HWND) override {}
  void dialogClose(HWND) override {}
};

inline LRESULT mapTestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

// Started once for the whole test program; returns the main window.
inline HWND mapTestWindow() {
  static HWND window = [] {
    platformStartWithBackend(std::make_unique<MapTestBackend>());
    shellState.instance = &kestraResources;
    WNDCLASSW c{};
    c.lpfnWndProc = mapTestWindowProc;
    c.hInstance = shellState.instance;
    c.lpszClassName = u"MapTest";
    RegisterClassW(&c);
    return CreateWindowExW(0, u"MapTest", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                           shellState.instance, nullptr);
  }();
  return window;
}

inline MapTestBackend& mapTestBackend() {
  mapTestWindow();
  return *static_cast<MapTestBackend*>(currentBackend());
}

inline std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Every canvas pixel tells where it came from.
inline COLORREF pattern(int x, int y) { return RGB(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | ((y >> 8) << 4)); }

// Test programs run side by side: a file appears whole or not at all.
inline std::string writeTestFile(const std::string& name, const std::string& bytes) {
  std::string path = std::string(KESTRA_BINARY_DIR) + "/map-test-" + name;
  std::string part = path + ".part" + std::to_string(getpid());
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::rename(part.c_str(), path.c_str());
  return path;
}

// A 24-bit BMP of the pattern, so the canvas can be reloaded from its file.
inline std::string writePatternBmp(int w, int h) {
  const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
  std::string bytes(54 + size_t(stride) * size_t(h), '\0');
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[size_t(at + i)] = char(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put(2, uint32_t(bytes.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y) {
    char* row = &bytes[54 + size_t(stride) * size_t(h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      COLORREF c = pattern(x, y);
      row[3 * x] = char(GetBValue(c)), row[3 * x + 1] = char(GetGValue(c)),
              row[3 * x + 2] = char(GetRValue(c));
    }
  }
  return writeTestFile("pattern-" + std::to_string(w) + "x" + std::to_string(h) + ".bmp", bytes);
}
