/*
 * Checks the conversion between stored and displayed lengths, the event sent on a change, and the
 * rounding to integers. Going to the display multiplies by the factor, coming back divides by it.
 * A Counter set as listener shows how often a setter tells.
 */
#include "win/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using QELwin::Units;

struct Counter : QELwin::Callback {
  int32_t onEvent(QELwin::CallbackList*, int32_t event, va_list) override {
    if (event == QELwin::kEventUnitsChanged) ++changes;
    return 0;
  }
  int changes = 0;
};

// The limit itself is refused: 1e-6 becomes 1, while 2e-6 is kept. The event comes even when the
// given factor was replaced.
TEST(UnitsTest, FactorsTooSmallOrNotFiniteBecomeOneAndStillTell) {
  const struct {
    double given, kept;
  } cases[] = {{0, 1}, {-3, 1}, {1e-6, 1}, {2e-6, 2e-6}, {std::nan(""), 1},
               {std::numeric_limits<double>::infinity(), 1}, {0.3048, 0.3048}};
  for (const auto& c : cases) {
    Units units;
    Counter counter;
    units.setListener(&counter, true, -1);
    units.setFactor(c.given);
    EXPECT_EQ(units.getFactor(), c.kept) << c.given;
    EXPECT_EQ(units.fromDisplay(1.0), 1.0 / c.kept) << c.given;
    EXPECT_EQ(counter.changes, 1) << c.given;
  }
}

TEST(UnitsTest, SetStoresBothBeforeOneEvent) {
  Units units;
  Counter counter;
  units.setListener(&counter, true, -1);
  units.set(100, " cm");
  EXPECT_EQ(counter.changes, 1);
  EXPECT_TRUE(units.name() == " cm");
  // The caller owns this copy and has to destroy it.
  TLabel* copy = units.newName();
  EXPECT_TRUE(*copy == " cm");
  QELbase::destroy(copy);
  units.setName("m");
  EXPECT_EQ(counter.changes, 2);
}

// Values beyond int32_t are clamped, since converting them directly is undefined in C++; NaN gives
// 0.
TEST(UnitsTest, RoundingIsHalfAwayFromZeroAndSaturates) {
  const struct {
    double x;
    int32_t r;
  } cases[] = {{2.5, 3},
               {2.4999, 2},
               {-2.5, -3},
               {-2.7, -3},
               {-2.2, -2},
               {9.84, 10},
               {3e10, std::numeric_limits<int32_t>::max()},
               {-3e10, std::numeric_limits<int32_t>::min()},
               {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(QELwin::roundToInt(c.x), c.r) << c.x;
}

TEST(UnitsTest, RoundedFormsConvertBothWays) {
  Units feet;
  feet.setFactor(0.3048);
  // 10 * 0.3048 = 3.048 gives 3, and 3 / 0.3048 = 9.84 gives 10, so the round trip happens to
  // close here.
  EXPECT_EQ(feet.toDisplayRounded(10), 3);
  EXPECT_EQ(feet.fromDisplayRounded(3), 10);
  EXPECT_EQ(feet.fromDisplayRounded(-3), -10);
  Units big;
  big.setFactor(1000);
  EXPECT_EQ(big.toDisplayRounded(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
}

}  // namespace
