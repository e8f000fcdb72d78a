/*
 * Tests recordFix, which samples on-map fixes into the shared autologBuffer. skipCounter counts
 * fixes since the last stored one, and a fix is stored at index count once the counter reaches
 * interval, with its time parsed from text. Each test starts from resetProgramState, whose
 * defaults these tests show as enabled, interval 10 and an empty buffer of 5000 slots. feed()
 * numbers fixes across calls, so the stored latitude shows which fix was kept.
 */
#include <gtest/gtest.h>

#include "core/autolog_buffer.h"
#include "core/program_state.h"
#include "logs/autolog.h"
#include "core/autolog_buffer.h"
#include "logs/log_commands.h"
#include "tests/support/test_backend.h"

namespace {

class Recording : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(); }
  // `n` on-map fixes; fix k (from 1) has latitude k, longitude -k and time 100 + k.
  void feed(int n) {
    for (int i = 0; i < n; ++i) {
      // fixes is incremented before use, so the first fix is 1 and the first one stored at
      // interval 10 has latitude 10.
      ++fixes;
      std::string time = std::to_string(100 + fixes) + ".00";
      recordFix(float(fixes), float(-fixes), time.c_str());
    }
  }
  int fixes = 0;
};

// 25 fixes at interval 10 store fixes 10 and 20 and leave five counted toward the next; slot 2
// stays zero.
TEST_F(Recording, StoresEveryTenthFixOldestFirst) {
  feed(25);
  EXPECT_EQ(autologBuffer.count, 2);
  EXPECT_EQ(autologBuffer.skipCounter, 5);
  EXPECT_EQ(autologBuffer.latitudes[0], 10.0f);
  EXPECT_EQ(autologBuffer.longitudes[0], -10.0f);
  EXPECT_EQ(autologBuffer.times[0], 110.0f);
  EXPECT_EQ(autologBuffer.latitudes[1], 20.0f);
  EXPECT_EQ(autologBuffer.times[1], 120.0f);
  EXPECT_EQ(autologBuffer.latitudes[2], 0.0f);
}

// While disabled, fixes do not advance skipCounter either, so after re-enabling a full ten more
// are needed and fix 40 is the first stored.
TEST_F(Recording, OffSwitchNeitherStoresNorCounts) {
  autologBuffer.enabled = 0;
  feed(30);
  EXPECT_EQ(autologBuffer.count, 0);
  EXPECT_EQ(autologBuffer.skipCounter, 0);
  autologBuffer.enabled = 1;
  feed(10);
  EXPECT_EQ(autologBuffer.count, 1);
  EXPECT_EQ(autologBuffer.latitudes[0], 40.0f);
}

// 50000 fixes fill all 5000 slots exactly, the last being fix 50000 with the counter back at 0;
// the next call finds the buffer full, resets count to 0 without storing or clearing, and returns
// 1.
TEST_F(Recording, StartsOverAfterFiveThousandPoints) {
  feed(50000);
  ASSERT_EQ(autologBuffer.count, 5000);
  EXPECT_EQ(autologBuffer.latitudes[4999], 50000.0f);
  EXPECT_EQ(autologBuffer.skipCounter, 0);

  // The restarting fix is neither counted nor stored.
  EXPECT_EQ(recordFix(1.5f, 2.5f, "1"), 1);
  EXPECT_EQ(autologBuffer.count, 0);
  EXPECT_EQ(autologBuffer.skipCounter, 0);
  EXPECT_EQ(autologBuffer.latitudes[0], 10.0f);

  // The restarting call did not advance the counter, so ten more fixes are needed before one is
  // stored at index 0.
  feed(9);
  EXPECT_EQ(autologBuffer.count, 0);
  feed(1);
  EXPECT_EQ(autologBuffer.count, 1);
  EXPECT_EQ(autologBuffer.latitudes[0], float(fixes));
  EXPECT_EQ(autologBuffer.latitudes[1], 20.0f);  // older entries stay until overwritten
}

// 50 fixes under interval 100 leave skipCounter at 50, so once the interval drops to 10 the very
// next fix (51) already reaches it, is stored and resets the counter.
TEST_F(Recording, LoweringTheIntervalStoresAtTheNextFix) {
  autologBuffer.interval = 100;
  feed(50);
  EXPECT_EQ(autologBuffer.count, 0);
  autologBuffer.interval = 10;
  feed(1);
  EXPECT_EQ(autologBuffer.count, 1);
  EXPECT_EQ(autologBuffer.latitudes[0], 51.0f);
  EXPECT_EQ(autologBuffer.skipCounter, 0);

  // Raised to 1000, the counter starts again from 0 and needs the full 1000 fixes before the next
  // store.
  autologBuffer.interval = 1000;
  feed(999);
  EXPECT_EQ(autologBuffer.count, 1);
  feed(1);
  EXPECT_EQ(autologBuffer.count, 2);
}

// Times are read as a leading decimal number; empty, non-numeric and null text all give 0, and
// interval 1 stores every fix, so each case lands at the current count.
TEST_F(Recording, TimeTextIsReadAsANumber) {
  struct Case {
    const char* text;
    float time;
  } cases[] = {{"123519.00", 123519.0f}, {"123519.5", 123519.5f}, {"000001", 1.0f}, {"", 0.0f}, {"abc", 0.0f},
               {nullptr, 0.0f}};
  autologBuffer.interval = 1;
  for (const Case& c : cases) {
    int index = autologBuffer.count;
    recordFix(1.0f, 1.0f, c.text);
    EXPECT_EQ(autologBuffer.times[index], c.time) << (c.text ? c.text : "null");
  }
}

// Erasing zeroes all 5000 slots and the count but keeps skipCounter (50 of 100 after 250 fixes),
// interval and enabled, so 50 more fixes reach 100 and store fix 300 at index 0.
TEST_F(Recording, EraseEmptiesThePointsButKeepsTheSettings) {
  TestBackend& backend = testBackend();
  autologBuffer.interval = 100;
  feed(250);
  ASSERT_EQ(autologBuffer.count, 2);
  eraseAutolog(testWindow());
  EXPECT_EQ(backend.boxes, std::vector<std::u16string>{u"Autolog: Erased current logged data"});
  EXPECT_EQ(autologBuffer.count, 0);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(autologBuffer.latitudes[i], 0.0f);
    ASSERT_EQ(autologBuffer.longitudes[i], 0.0f);
    ASSERT_EQ(autologBuffer.times[i], 0.0f);
  }
  EXPECT_EQ(autologBuffer.skipCounter, 50);
  EXPECT_EQ(autologBuffer.interval, 100);
  EXPECT_EQ(autologBuffer.enabled, 1);
  feed(50);
  EXPECT_EQ(autologBuffer.count, 1);
  EXPECT_EQ(autologBuffer.latitudes[0], 300.0f);
}

}  // namespace
