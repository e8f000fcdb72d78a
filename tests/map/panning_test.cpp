/*
 * Drives the map panning handlers on a 1500 x 1000 picture and reads viewState back. Arrow keys
 * step the view centre by 30 and clamp it. The stylus moves the centre like a joystick, by an
 * amount that grows with the pen's distance from an anchor. Each test sets the centre, anchor and
 * track flag directly, calls onKeyDown or the pen handlers, and checks the result; SetUp resets
 * program state first, so no test inherits another's centre or anchor.
 */
#include "map/panning.h"

#include <gtest/gtest.h>

#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"

namespace {

class Panning : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgramState();
    // These sizes are the upper clamp limits for the centre in the right, down and drag cases.
    mapCanvas.pictureWidth = 1500;
    mapCanvas.pictureHeight = 1000;
  }
};

TEST_F(Panning, ArrowKeysStepThirtyAndStopAtTheEdges) {
  struct Case {
    const char* name;
    int key;
    int32_t x, y;  // centre before
    int32_t wantX, wantY;
  } cases[] = {
      {"left", VK_LEFT, 100, 100, 70, 100},
      {"left at 20 stops at 0", VK_LEFT, 20, 100, 0, 100},
      {"up at 10 stops at 0", VK_UP, 100, 10, 100, 0},
      {"right", VK_RIGHT, 100, 100, 130, 100},
      {"right near the edge stops at the width", VK_RIGHT, 1490, 100, 1500, 100},
      {"down near the edge stops at the height", VK_DOWN, 100, 990, 100, 1000},
      // Right and down pull both axes back into a smaller picture; left and up do not.
      {"right also clamps the row", VK_RIGHT, 100, 3000, 130, 1000},
      {"down also clamps the column", VK_DOWN, 3000, 100, 1500, 130},
      {"up leaves a column beyond the picture", VK_UP, 3000, 100, 3000, 70},
      {"another key moves nothing", 'A', 100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewState.centerX = c.x;
    viewState.centerY = c.y;
    // Track is switched on before every key, so the check below shows that the key itself ends it.
    viewState.trackOn = 1;
    onKeyDown(nullptr, c.key);
    EXPECT_EQ(viewState.centerX, c.wantX);
    EXPECT_EQ(viewState.centerY, c.wantY);
    EXPECT_EQ(viewState.trackOn, 0);  // every key ends the track
  }
}

TEST_F(Panning, StylusActsLikeAJoystickFromTheTouchDownPoint) {
  viewState.centerX = 500;
  viewState.centerY = 500;
  viewState.trackOn = 1;
  onPenDown(nullptr, 100, 100);
  EXPECT_EQ(viewState.trackOn, 0);
  EXPECT_EQ(viewState.penDownX, 100);

  // Offsets are counted from the anchor at 100, not from the last pen point: 12 pixels right moves
  // the centre 2 left, then 24 and 36 pixels move it 4 and 7 more, taking 500 to 487.
  onPenMove(nullptr, 112, 100);
  EXPECT_EQ(viewState.centerX, 498);
  onPenMove(nullptr, 124, 100);
  onPenMove(nullptr, 136, 100);
  EXPECT_EQ(viewState.centerX, 487);  // 2 + 4 + 7
  EXPECT_EQ(viewState.centerY, 500);
  EXPECT_EQ(viewState.penX, 136);

  // Under five pixels from the anchor nothing moves, either way.
  for (int offset : {4, -4}) {
    // Both axes at 4 pixels off the anchor fall inside the dead zone.
    onPenMove(nullptr, 100 + offset, 100 + offset);
    EXPECT_EQ(viewState.centerX, 487);
    EXPECT_EQ(viewState.centerY, 500);
  }
  onPenMove(nullptr, 100, 80);  // up the screen: the centre goes down
  EXPECT_EQ(viewState.centerY, 504);
}

TEST_F(Panning, LiftingMovesTheAnchorAndDragsStayOnThePicture) {
  viewState.centerX = 10;
  viewState.centerY = 990;
  onPenDown(nullptr, 50, 50);
  // The lift point becomes the new anchor, so the move to 160,0 would push the centre past both
  // edges; it stops at 0 and at the picture height.
  onPenUp(nullptr, 60, 60);
  EXPECT_EQ(viewState.penDownX, 60);
  EXPECT_EQ(viewState.penDownY, 60);
  onPenMove(nullptr, 160, 0);  // 100 right, 60 up from the lift point
  EXPECT_EQ(viewState.centerX, 0);
  EXPECT_EQ(viewState.centerY, 1000);
}

}  // namespace
