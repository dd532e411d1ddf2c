// The number controls (integer edit, real edit, slider): clamping, limits,
// units, readers, random draws and scaling, and their dialog messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Random.h"
#include "controls/ControlDialogHost.h"
#include "controls/DialogItems.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/SliderControl.h"
#include "tests/TestSupport.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/controls/ControlTestSupport.h"
#include "tests/controls/ItemPortTestSupport.h"

namespace {

using Log = std::vector<std::string>;
using qeltest::kBasePart;
using qeltest::readAs;
constexpr int32_t kNoMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kNoMax = std::numeric_limits<int32_t>::max();

class RangedControlsTest : public ::testing::Test {
 protected:
  qeltest::ApiFactory factory;
  Log log;
};

// Wraps v in a parameter that lives only for the call and returns the control's code: 0 when v was
// stored as given, 1 when it was clamped.
template <class C>
int32_t setInt(C& c, int v, bool skip = false) {
  const PrimParam<int> p(v);
  return c.setValue(&p, skip);
}

TEST_F(RangedControlsTest, AssignmentsClampAndLimitsNeverCross) {
  IntegerEditControl edit;
  const PrimParam<int> zero(0), hundred(100), twoHundred(200);
  edit.setMax(&hundred);
  edit.setMin(&zero);
  struct Case {
    int given, stored, result;
  };
  // 150 is stored as 100 and -5 as 0, each with code 1. The value 100 sits on the limit itself and
  // counts as unchanged, with code 0.
  for (const Case& c : {Case{150, 100, 1}, {-5, 0, 1}, {50, 50, 0}, {100, 100, 0}}) {
    EXPECT_EQ(setInt(edit, c.given), c.result) << c.given;
    EXPECT_EQ(edit.number(), c.stored) << c.given;
  }
  // A limit that would pass the other one stops at it: the minimum 200 becomes 100, the maximum.
  // Both are then 100, so a maximum of 0 ends at 100 too.
  edit.setMin(&twoHundred);
  EXPECT_EQ(edit.minimum(), 100);
  EXPECT_EQ(edit.maximum(), 100);
  edit.setMax(&zero);
  EXPECT_EQ(edit.maximum(), 100);

  RealEditControl real;
  const PrimParam<double> one(1.0), near(1.0004), far(1.002), nan(std::nan(""));
  real.setValue(&one, false);
  qeltest::RecordingListener listener(&log);
  real.setCallback(&listener, true);
  // Both calls pass true, but only a large enough change reaches the listener: a step of 0.0004
  // leaves the log empty, while 1.002 adds one entry.
  EXPECT_EQ(real.setValue(&near, true), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(real.setValue(&far, true), 0);
  EXPECT_EQ(log.size(), 1u);
  // NaN gives code 0 like a normal store, yet the number stays 1.002.
  EXPECT_EQ(real.setValue(&nan, false), 0);
  EXPECT_EQ(real.number(), 1.002);
  real.setEnabled(false);
  EXPECT_EQ(static_cast<QELcon::EditReal&>(real).setValue(5.0), -1);
}

TEST_F(RangedControlsTest, TextFormsReadLimitsAndUnitsAndWriteThem) {
  auto edit = readAs<IntegerEditControl>("intedit", std::string(kBasePart) + "7 hasMin 0 noMax linearUnits");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->minimum(), 0);
  EXPECT_EQ(edit->maximum(), kNoMax);
  EXPECT_EQ(edit->getUnits(), 1u);
  EXPECT_EQ(qeltest::textOf(*edit),
            "\"Cap\" visible enabled\r\n   <  > doesNotAffectOthers\r\n   # 7\r\n   7 hasMin 0 noMax linearUnits");
  struct Case {
    const char* keyword;
    const char* part;
    const char* report;
  };
  const Case failing[] = {
      {"intedit", "7 hasMin x noMax noUnits", "Expected an integer, but got:"},
      {"intedit", "7 someMin noMax noUnits", "Expected hasMin or noMin"},
      {"slider", "7 noMin hasMix noUnits", "Expected hasMax or noMax"},
      {"realedit", "7 noMin noMax feet", "Expected [angularUnits | linearUnits | velocityUnits | noUnits]"},
      {"realedit", "x noMin noMax noUnits", "Expected a real number"},
  };
  for (const Case& c : failing) {
    std::string reports;
    EXPECT_EQ(readAs(c.keyword, std::string(kBasePart) + c.part, &reports), nullptr) << c.part;
    EXPECT_NE(reports.find(c.report), std::string::npos) << c.part << "\n" << reports;
  }
  auto real = readAs<RealEditControl>("realedit", std::string(kBasePart) + "2.5 noMin hasMax 10 noUnits");
  ASSERT_NE(real, nullptr);
  // A real field without a minimum reports the lowest 32-bit integer, not the lowest double, and
  // the round trip below must bring the same figure back.
  EXPECT_EQ(real->minimum(), -2147483648.0);
  auto back = readAs<RealEditControl>("realedit", qeltest::textOf(*real));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->minimum(), -2147483648.0);
  EXPECT_EQ(back->maximum(), 10.0);
}

TEST_F(RangedControlsTest, DescriptionsNeedADefaultOfTheirType) {
  {
    auto list = qeltest::described({{"default", QEL_NEW PrimParam<int>(3)},
                                    {"min", QEL_NEW PrimParam<int>(1)},
                                    {"units", QEL_NEW PrimParam<int>(2)}});
    SliderControl slider;
    ASSERT_TRUE(slider.readParamList(*list));
    EXPECT_EQ(slider.number(), 3);
    EXPECT_EQ(slider.minimum(), 1);
    EXPECT_EQ(slider.maximum(), kNoMax);
    // The units came as the number 2 and not as a name: the read still succeeds and the units stay
    // 0. The unknown name feet below makes the read fail.
    EXPECT_EQ(slider.getUnits(), 0u);
  }
  auto badUnits = qeltest::described({{"default", QEL_NEW PrimParam<int>(3)}, {"units", QEL_NEW TLabel("feet")}});
  IntegerEditControl edit;
  EXPECT_FALSE(edit.readParamList(*badUnits));
  auto intDefault = qeltest::described({{"default", QEL_NEW PrimParam<int>(3)}});
  RealEditControl real;
  EXPECT_FALSE(real.readParamList(*intDefault));
  // An integer minimum for a real field is passed over and the limit stays where it was, whereas
  // the integer default just above fails the whole read.
  auto intMin = qeltest::described({{"default", QEL_NEW PrimParam<double>(3)}, {"min", QEL_NEW PrimParam<int>(1)}});
  ASSERT_TRUE(real.readParamList(*intMin));
  EXPECT_EQ(real.minimum(), -2147483648.0);
}

TEST_F(RangedControlsTest, DrawsAndScalesRoundHalvesUpAndTruncateNegatives) {
  IntegerEditControl edit;
  const PrimParam<int> five(5), zero(0);
  setInt(edit, 5);
  // 5 * 0.5 is 2.5 and becomes 3, while -5 * 0.5 is -2.5 and becomes -2. Adding a half and cutting
  // the fraction gives both results.
  edit.scaleValue(0.5);
  EXPECT_EQ(edit.number(), 3);
  setInt(edit, -5);
  edit.scaleValue(0.5);
  EXPECT_EQ(edit.number(), -2);
  setInt(edit, kNoMax);
  edit.scaleValue(1e12);
  EXPECT_EQ(edit.number(), kNoMax);
  edit.setMin(&zero);
  edit.setMax(&five);
  // The requested range of -10 to 10 reaches past both limits, yet each draw must land within 0 to
  // 5. Fixed seeds make a failure repeatable.
  for (uint32_t seed = 0; seed < 50; ++seed) {
    QELbase::Random::seed(seed);
    edit.randomizeInRange(-10, 10);
    EXPECT_GE(edit.number(), 0);
    EXPECT_LE(edit.number(), 5);
  }
  double value = 0, min = 0, max = 0, low = 0, high = 0;
  IntegerEditControl open;
  setInt(open, 40);
  // Without limits the suggested range runs from half the value to twice it: 20 to 80 for 40.
  open.getRandomSettings(&value, &min, &max, &low, &high);
  EXPECT_EQ(low, 20);
  EXPECT_EQ(high, 80);
  RealEditControl real;
  const PrimParam<double> v(5.0);
  real.setValue(&v, false);
  real.scaleValue(0.5);
  EXPECT_EQ(real.number(), 2.5);
}

TEST_F(RangedControlsTest, SliderDrawsCoverTheirSpanAndTheFullRange) {
  SliderControl slider;
  const PrimParam<int> five(5), zero(0), three(3);
  slider.setMin(&five);
  slider.setMax(&five);
  slider.randomize();
  EXPECT_EQ(slider.number(), 5);
  // The minimum goes down first, because a maximum of 3 set against a minimum of 5 would cross it.
  slider.setMin(&zero);
  slider.setMax(&three);
  std::vector<bool> seen(4, false);
  for (uint32_t seed = 0; seed < 64; ++seed) {
    QELbase::Random::seed(seed);
    slider.randomize();
    // These two must stop the test, since the number becomes an index into seen, which has four
    // places.
    ASSERT_GE(slider.number(), 0);
    ASSERT_LE(slider.number(), 3);
    seen[size_t(slider.number())] = true;
  }
  EXPECT_EQ(seen, std::vector<bool>(4, true));
  SliderControl full;
  QELbase::Random::seed(1);
  // Seeding with 1 twice makes r the same draw that randomize() takes. The full range holds 2^32
  // values, more than 32 bits can count, so the draw is expected as a plain offset from the
  // minimum.
  const int32_t r = QELbase::Random::next();
  QELbase::Random::seed(1);
  full.randomize();
  EXPECT_EQ(full.number(), int64_t(kNoMin) + r);
}

// One control in a dialog host whose linear unit is factor and name.
struct Served {
  // The control's key must match the name it is listed under, as get() looks it up by that key.
  // The factor applies to controls whose units are 1.
  Served(Control* control, double factor, const char* name) {
    control->setKey("n");
    HashedParamList list;
    list.add("n", control, false);
    container.addFromParamList(list, true);
    host.ownUnits().set(1, factor, name);
    host.bind(&container);
  }
  template <class C>
  C& get() {
    return *static_cast<C*>(container.findByKey("n"));
  }
  QELcontrols::LResult send(uint32_t message, QELcontrols::WParam w = 0, QELcontrols::LParam l = 0) {
    return host.handleMessage(nullptr, message, w, l);
  }
  // Declared before the host, so it is destroyed after the host that is bound to it.
  ControlContainer container;
  QELcontrols::ControlDialogHost host;
};

QELcontrols::WParam killFocus(uint32_t id) { return QELcontrols::WParam(id) | (uint64_t(QELcontrols::kEnKillFocus) << 16); }

TEST_F(RangedControlsTest, IntegerFieldsShowAndTakeDisplayUnits) {
  qeltest::TypingPort port(&log);
  auto* edit = QEL_NEW IntegerEditControl();
  edit->setUnits(1);
  setInt(*edit, 3);
  Served served(edit, 100, "cm");
  served.send(QELcontrols::kWmInitDialog);
  // The stored 3 times the factor 100 shows as 300cm, while the limits go to item 1151 unscaled.
  EXPECT_EQ(log[0], "1150 text 300cm");
  EXPECT_EQ(log[1], "1151 1135 -2147483648 2147483647");
  port.typed = u"250cm";
  EXPECT_EQ(served.send(QELcontrols::kWmCommand, killFocus(1150)), 1);
  // 250 / 100 is 2.5, and the fraction is cut, so 2 is stored; scaleValue() would round the same
  // figure to 3.
  EXPECT_EQ(served.get<IntegerEditControl>().number(), 2);
  EXPECT_NE(log.back().find("QELapi End Keyboard Control"), std::string::npos);
}

TEST_F(RangedControlsTest, RealFieldsParseTheSameInEveryLocaleAndSpinByHundredths) {
  qeltest::TypingPort port(&log);
  auto* real = QEL_NEW RealEditControl();
  real->setUnits(1);
  Served served(real, 100, "cm");
  struct Case {
    const char16_t* typed;
    double stored;
  };
  // The typed figure is divided by the factor: 250 gives 2.5 and -1.5e2 gives -1.5. Parsing stops
  // at the comma in 2,5, so 2 / 100 is stored. Text that is no finite number gives 0. The case 2,5
  // has to stay last, as the spin step below starts from its 0.02.
  for (const Case& c : {Case{u"250cm", 2.5}, {u" -1.5e2", -1.5}, {u"abc", 0.0}, {u"nan", 0.0}, {u"2,5", 0.02}}) {
    port.typed = c.typed;
    served.send(QELcontrols::kWmCommand, killFocus(1150));
    EXPECT_DOUBLE_EQ(served.get<RealEditControl>().number(), c.stored);
  }
  // One step up adds 0.01 to the displayed figure: 2 becomes 2.01, which is stored as 0.0201.
  QELcontrols::UpDownNotify up{{nullptr, 1151, QELcontrols::kUdnDeltaPos}, 0, 1};
  EXPECT_EQ(served.send(QELcontrols::kWmNotify, 1151, QELcontrols::LParam(reinterpret_cast<intptr_t>(&up))), 1);
  EXPECT_DOUBLE_EQ(served.get<RealEditControl>().number(), 0.0201);
  log.clear();
  served.send(QELcontrols::kWmInitDialog);
  EXPECT_EQ(log[2], "1150 text 2.01cm");
}

TEST_F(RangedControlsTest, SliderBarsShowTheRangeAndStoreReleasesAndKeyboardMoves) {
  qeltest::TypingPort port(&log);
  auto* slider = QEL_NEW SliderControl();
  const PrimParam<int> zero(0), ten(10);
  slider->setMin(&zero);
  slider->setMax(&ten);
  setInt(*slider, 4);
  slider->setUnits(1);
  Served served(slider, 2, "");
  served.send(QELcontrols::kWmInitDialog);
  // With factor 2 the range 0 to 10 goes out as 0 to 20, and the value 4 as position 8.
  EXPECT_EQ(log, (Log{"1150 1031 1 0", "1150 1032 1 20", "1150 1028 0 10", "1150 1029 1 8"}));
  QELcontrols::NotifyHeader released{nullptr, 1150, QELcontrols::kNmReleasedCapture};
  // The bar's position is divided by the factor: 14 stores 7 on release, and 6 stores 3 at the end
  // of a keyboard move.
  port.position = 14;
  served.send(QELcontrols::kWmNotify, 1150, QELcontrols::LParam(reinterpret_cast<intptr_t>(&released)));
  EXPECT_EQ(served.get<SliderControl>().number(), 7);
  port.position = 6;
  served.send(QELcontrols::kWmHScroll, QELcontrols::kTbEndTrack, 1150);
  EXPECT_EQ(served.get<SliderControl>().number(), 3);
  log.clear();
  // The bar already stands at 3 * 2 = 6, so the update has nothing to send.
  port.position = 6;
  served.send(QELcontrols::registered(QELcontrols::RegisteredMessage::kUpdateControlDisplay), 1150, 0);
  EXPECT_TRUE(log.empty());

  SliderControl full;
  full.setPosition(5, 20);
  EXPECT_EQ(full.labelControl().getHeight(), 9);
  EXPECT_EQ(full.getOuterHeight(), 23);
}

}  // namespace
