/*
 * Checks a table of unit factors and names addressed by index. Indexes 1 to 3 can be set; others
 * act as factor 1 with an empty name. Integer conversions multiply by the factor or its inverse
 * and must end inside the int32_t range. Copying replaces the settable units as a whole, and the
 * last test pins the slots of four methods.
 */
#include "controls/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/TestSupport.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(UnitsTest, NewUnitsAreTheIdentityForEveryIndex) {
  Units u;
  for (int32_t i = -1; i <= 7; ++i) {
    EXPECT_EQ(u.getFactor(i), 1.0);
    EXPECT_EQ(u.getInverse(i), 1.0);
    EXPECT_EQ(u.getName(i).length(), 0);
  }
}

TEST(UnitsTest, OnlyTheHostsUnitsCanBeSet) {
  Units u;
  for (int32_t index : {0, 4, -1}) EXPECT_EQ(u.set(index, 3.0, "x"), -1);
  EXPECT_EQ(u.getFactor(0), 1.0);
  EXPECT_EQ(u.set(2, 0.5, "deg"), 0);
  EXPECT_EQ(u.getFactor(2), 0.5);
  EXPECT_EQ(u.getInverse(2), 2.0);
  EXPECT_EQ(u.getName(2), TLabelArg("deg"));
}

TEST(UnitsTest, IntegerProductsTruncateTowardZeroAndSaturate) {
  struct Case {
    double factor;
    int32_t value;
    int32_t shown;   // scaleInt
    int32_t stored;  // unscaleInt
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Row one: 3 * 2.54 = 7.62 is shown as 7, and 3 / 2.54 = 1.18 is stored as 1; -3 gives -7, not
  // -8. 3000000 * 1000 passes the int32_t range and stops at kMax. NaN gives 0.
  const Case cases[] = {
      {2.54, 3, 7, 1},
      {2.54, -3, -7, -1},
      {2.0, kMax, kMax, kMax / 2},
      {2.0, kMin, kMin, kMin / 2},
      {1000.0, 3000000, kMax, 3000},
      {-1000.0, 3000000, kMin, -3000},
      {nan, 5, 0, 0},
      {0.0, 5, 0, kMax},  // the inverse is infinite
  };
  for (const Case& k : cases) {
    Units u;
    u.set(1, k.factor, "u");
    EXPECT_EQ(u.scaleInt(k.value, 1), k.shown) << k.factor << " " << k.value;
    EXPECT_EQ(u.unscaleInt(k.value, 1), k.stored) << k.factor << " " << k.value;
  }
  Units u;
  u.set(3, 4.0, "v");
  EXPECT_EQ(u.scale(1.5, 3), 6.0);
  EXPECT_EQ(u.unscale(6.0, 3), 1.5);
  // Index 9 holds no unit, so the factor 1 leaves the value alone.
  EXPECT_EQ(u.scaleInt(9, 9), 9);
}

TEST(UnitsTest, CopyFromCopiesTheHostsUnitsOnly) {
  Units a;
  a.set(1, 2.0, "cm");
  a.set(3, 4.0, "m/s");
  Units b;
  b.set(2, 8.0, "old");
  EXPECT_EQ(b.copyFrom(a), 0);
  EXPECT_EQ(b.getFactor(1), 2.0);
  // The target's own unit 2 is overwritten by the source's unset one, so 8.0 falls back to 1.0.
  EXPECT_EQ(b.getFactor(2), 1.0);
  EXPECT_EQ(b.getName(3), TLabelArg("m/s"));
  EXPECT_EQ(b.getName(0).length(), 0);
  const Units c(a);
  EXPECT_EQ(c.getName(1), TLabelArg("cm"));
}

TEST(UnitsTest, SlotsStandInTheirDocumentedOrder) {
  EXPECT_EQ(qeltest::slotOf(&Units::copyFrom), 1);
  EXPECT_EQ(qeltest::slotOf(&Units::set), 2);
  EXPECT_EQ(qeltest::slotOf(&Units::unscale), 6);
  EXPECT_EQ(qeltest::slotOf(&Units::getInverse), 8);
}

}  // namespace
