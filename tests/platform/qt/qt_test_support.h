// Running the real window on Qt's offscreen platform and driving it from
// inside its own event processing, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/backend.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"
#include "platform/windows_internal.h"
#include "tests/support/test_files.h"

// One application for the whole test program, made before any backend so
// each backend finds it.
inline void ensureQtApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_platform_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);  // lives as long as the test program
  (void)application;
}

inline QtBackend* qtBackend() { return dynamic_cast<QtBackend*>(currentBackend()); }

// Starts the platform over the real window as the host does; false if the
// backend refused.
inline bool startQtWindow(int width, int height, const std::string& script = {},
                          const std::string& transcript = {}) {
  ensureQtApplication();
  HostOptions options;
  options.windowWidth = width;
  options.windowHeight = height;
  options.scriptPath = script;
  options.transcriptPath = transcript;
  registerRealBackend(makeQtBackend);
  return platformStart(options);
}

inline void stopQtWindow() { platformStop(); }

// Steps run in order from a timer inside the backend's waits: each waits for
// its condition, then acts. A step that never comes true fails the test and
// ends the run, so nothing hangs.
class Driver {
 public:
  explicit Driver(int timeoutMs = 10000) : timeoutMs_(timeoutMs) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
  }

  Driver& when(std::string what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  Driver& then(std::string what, std::function<void()> act) {
    return when(
        std::move(what), [] { return true; }, std::move(act));
  }
  void start() {
    since_.start();
    timer_.start();
  }
  bool done() const { return steps_.empty(); }
  std::string pending() const { return steps_.empty() ? std::string() : steps_.front().what; }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void tick() {
    if (steps_.empty()) {
      timer_.stop();
      return;
    }
    if (!steps_.front().ready()) {
      if (since_.elapsed() > timeoutMs_) {
        ADD_FAILURE() << "timed out waiting for: " << steps_.front().what;
        steps_.clear();
        timer_.stop();
        PostQuitMessage(3);
      }
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    since_.restart();
    step.act();
  }
  QTimer timer_;
  QElapsedTimer since_;
  int timeoutMs_;
  std::deque<Step> steps_;
};

// The colour of one pixel of a grab, as (r, g, b).
inline std::tuple<int, int, int> rgbAt(const QImage& image, int x, int y) {
  QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

// A scratch folder of its own for each test, kept until the test program
// ends, since a window may still read its files after the test.
inline std::string scratchFolder(const std::string& name) {
  static std::list<ScratchFolder> folders;
  return folders.emplace_back(name).path();
}
