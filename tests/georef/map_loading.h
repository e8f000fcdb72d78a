// The fixture of the tests that load maps through the map commands, with the
// test backend answering the choosers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/map_canvas.h"
#include "core/program_state.h"
#include "map/map_commands.h"
#include "map/map_projection.h"
#include "tests/support/test_backend.h"

class MapLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = testWindow();
    backend = &testBackend();
    resetProgramState();
  }
  void TearDown() override { resetProgramState(); }
  bool load(std::deque<std::u16string> answers) {
    backend->chooserAnswers = std::move(answers);
    bool loaded = loadMapPicture(window);
    if (mapCanvas.pictureBitmap) {
      BITMAP b{};
      GetObjectW(reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap), sizeof b, &b);
      mapCanvas.pictureWidth = b.bmWidth;
      mapCanvas.pictureHeight = b.bmHeight;
    }
    return loaded;
  }

  HWND window = nullptr;
  TestBackend* backend = nullptr;
};
