/*
 * Checks the arithmetic behind window placement and scrolling with plain numbers, so no window has
 * to exist. fitRectToArea and wheelSteps change their first argument in place, and the tests check
 * that value along with the result.
 */
#include "win/WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace QELwin;

// The size is cut first, because a rectangle larger than the area fits at no position. One that
// reaches to 1350 in an area ending at 1280 then moves left by 70, from 1250 to 1180.
TEST(WindowGeometryTest, RectanglesAreCutThenShiftedIntoTheArea) {
  const Rect area{0, 0, 1280, 1000};
  const struct {
    Rect given, fitted;
    bool changed;
  } cases[] = {
      {{10, 10, 110, 60}, {10, 10, 110, 60}, false},
      {{1250, 10, 1350, 60}, {1180, 10, 1280, 60}, true},   // off the right
      {{-40, -5, 60, 45}, {0, 0, 100, 50}, true},           // off the left and top
      {{100, 980, 200, 1030}, {100, 950, 200, 1000}, true},  // off the bottom
      {{-10, 0, 1500, 2000}, {0, 0, 1280, 1000}, true},      // too large both ways
  };
  for (const auto& c : cases) {
    Rect r = c.given;
    EXPECT_EQ(fitRectToArea(&r, area), c.changed);
    EXPECT_EQ(r, c.fitted) << c.given.left << "," << c.given.top;
  }
  // A second monitor to the right.
  Rect r{2000, 100, 2100, 200};
  // The area need not start at 0: the right edge is 180 too far, so left goes from 2000 to 1820.
  EXPECT_TRUE(fitRectToArea(&r, Rect{1280, 0, 1920, 1080}));
  EXPECT_EQ(r, (Rect{1820, 100, 1920, 200}));
}

TEST(WindowGeometryTest, KeptCoordinatesAndSizesComeFromTheWindow) {
  const Rect now{5, 6, 105, 56};
  Placement p = placementFor(kKeepCoordinate, kKeepCoordinate, 0, 0, false, now);
  EXPECT_EQ(p.flags, 0x418u | swp::kNoMove | swp::kNoSize | swp::kNoZOrder);
  // One given coordinate is enough to drop kNoMove, so the kept x has to be filled in from the
  // window. A size of 0 is kept likewise: cx = 105 - 5 = 100.
  p = placementFor(kKeepCoordinate, 50, 0, 30, true, now);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 50);
  EXPECT_EQ(p.cx, 100);
  EXPECT_EQ(p.cy, 30);
  EXPECT_EQ(p.flags, 0x418u);
}

TEST(WindowGeometryTest, ScrollCodesGiveTheirTargets) {
  // Range 0 to 500, page 80, position 100, track position 333. A line moves by 10 and a page by
  // 80; only thumb tracking uses 333.
  const ScrollState bar{0, 500, 80, 100, 333};
  const struct {
    uint32_t code;
    int32_t target;
  } cases[] = {{kScrollLineUp, 90},    {kScrollLineDown, 110},     {kScrollPageUp, 20},
               {kScrollPageDown, 180}, {kScrollThumbTrack, 333},   {kScrollTop, 0},
               {kScrollBottom, 500},   {kScrollThumbPosition, 100}, {kScrollEnd, 100}};
  for (const auto& c : cases) EXPECT_EQ(scrollTarget(c.code, bar), c.target) << c.code;
}

// Four delta units make one pixel, and the division truncates towards zero: -121 gives -30 and
// leaves -1 for the next call.
TEST(WindowGeometryTest, WheelDeltasCarryTheirRemainder) {
  int32_t remainder = 0;
  EXPECT_EQ(wheelSteps(&remainder, 60), 15);
  EXPECT_EQ(wheelSteps(&remainder, 60), 15);
  EXPECT_EQ(remainder, 0);
  EXPECT_EQ(wheelSteps(&remainder, -121), -30);
  EXPECT_EQ(remainder, -1);
  EXPECT_EQ(wheelSteps(&remainder, 3), 0);  // -1 + 3 = 2: not yet a pixel
  EXPECT_EQ(wheelSteps(&remainder, 2), 1);
  EXPECT_EQ(remainder, 0);
}

// The sum of two ends near INT32_MAX doesn't fit 32 bits. Halves go towards zero: -7 and 0 give
// -3.
TEST(WindowGeometryTest, MidpointOfTheWidestRangeDoesNotOverflow) {
  EXPECT_EQ(rangeMidpoint(0, 100), 50);
  EXPECT_EQ(rangeMidpoint(INT32_MIN, INT32_MAX), 0);
  EXPECT_EQ(rangeMidpoint(INT32_MAX - 2, INT32_MAX), INT32_MAX - 1);
  EXPECT_EQ(rangeMidpoint(-7, 0), -3);
}

}  // namespace
