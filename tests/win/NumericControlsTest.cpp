/*
 * Checks the real and integer number fields, with their arrows and units, inside a live modeless
 * window. A field stores a plain value and shows it multiplied by its unit's factor; typed text is
 * divided back when the focus leaves the field, and the text is then rewritten. Arrow clicks are
 * imitated by sending the notification to the parent window. Event logs read as event number,
 * colon, value: "5:10 6" is a query for 10 followed by a change.
 */
#include "win/ControlEditNumber.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include "tests/win/WindowTestSupport.h"
#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/Units.h"

namespace {

using namespace QELwin;
using qeltest::EventLog;
using qeltest::RecordingHost;

struct NumericFixture : ::testing::Test {
  void SetUp() override {
    // Factor 100: a stored 1.5 is shown as "150 cm".
    centimetres.set(100, " cm");
    real = new ControlEditReal;
    real->setRect(5, 5, 120, 20);
    real->setUnits(&centimetres);
    real->setValue(1.5);
    integer = new ControlEditInteger;
    integer->setRect(5, 30, 120, 20);
    other = new ControlButton;
    other->setRect(5, 60, 50, 20);
    // The order of adding fixes the ids. Each number field uses two, one for itself and the next
    // for its arrows, so the button comes fifth. Passing true leaves the deleting to the window.
    window.addControl(real, true);
    window.addControl(integer, true);
    window.addControl(other, true);
    window.setWidth(200);
    window.setHeight(100);
    window.create(host.window, nullptr, kModeModeless);
    ::SetForegroundWindow(window.getHwnd());
  }
  void TearDown() override { window.close(0); }
  // Text set by a program does not count as modified, so the flag is raised by hand as typing
  // would do. Moving the focus to the button then makes the field read its text.
  void typeAndLeave(ControlEdit* field, const wchar_t* text) {
    field->setFocus();
    ::SetWindowTextW(field->getHwnd(), text);
    ::SendMessageW(field->getHwnd(), EM_SETMODIFY, TRUE, 0);
    other->setFocus();
  }
  LRESULT clickArrow(ControlEditNumber<double>& field, int delta) { return clickArrowOf(field.arrows(), delta); }
  // Imitates the notice an up-down control sends its parent before it moves. The return value is
  // the parent's answer, where nonzero forbids the arrows to change their own position.
  LRESULT clickArrowOf(ControlUpDown& arrows, int delta) {
    NMUPDOWN nm = {};
    nm.hdr.hwndFrom = arrows.getHwnd();
    nm.hdr.idFrom = arrows.getId();
    nm.hdr.code = UDN_DELTAPOS;
    nm.iDelta = delta;
    return ::SendMessageW(window.getHwnd(), WM_NOTIFY, arrows.getId(), LPARAM(&nm));
  }

  // Members are destroyed in reverse order, so the window goes before the units its field points
  // to and before the host that owns it.
  RecordingHost host;
  Units centimetres;
  ComposedWindow window;
  ControlEditReal* real = nullptr;
  ControlEditInteger* integer = nullptr;
  ControlButton* other = nullptr;
};

TEST_F(NumericFixture, FieldsTakeTwoIdsAndShowTheirUnits) {
  EXPECT_EQ(real->getId(), 1150u);
  EXPECT_EQ(real->arrows().getId(), 1151u);
  EXPECT_EQ(integer->getId(), 1152u);
  // Each window is one template item: what follows the arrows is made too.
  EXPECT_EQ(other->getId(), 1154u);
  EXPECT_NE(other->getHwnd(), nullptr);
  wchar_t cls[32] = {};
  ::GetClassNameW(::GetDlgItem(window.getHwnd(), 1151), cls, 32);
  EXPECT_STREQ(cls, L"msctls_updown32");
  EXPECT_EQ(qeltest::windowTextOf(real->getHwnd()), L"150 cm");
  EXPECT_EQ(qeltest::windowTextOf(integer->getHwnd()), L"0");
}

TEST_F(NumericFixture, TypedNumbersAreReadInShownUnitsAndRewritten) {
  typeAndLeave(real, L"2");
  // The suffix may be left out when typing: 2 / 100 = 0.02 is stored, and the suffix comes back in
  // the rewritten text.
  EXPECT_DOUBLE_EQ(real->getValue(), 0.02);
  EXPECT_EQ(qeltest::windowTextOf(real->getHwnd()), L"2 cm");
  typeAndLeave(integer, L"abc");
  EXPECT_EQ(integer->getValue(), 0);
  // Too large for 32 bits: the value stops at the highest integer, where plain truncation would
  // give 1215752191.
  typeAndLeave(integer, L"99999999999");
  EXPECT_EQ(integer->getValue(), INT32_MAX);
}

TEST_F(NumericFixture, RefusedValueAfterTypingPutsTheOldOneBack) {
  EventLog log;
  log.refuse = {kEventRealQuery};
  real->setListener(&log, true, kEventRealQuery, kEventRealChanged, kEndOfEvents);
  typeAndLeave(real, L"7");
  // The query carries the stored value, 7 / 100 = 0.07. No change event follows a refusal.
  EXPECT_EQ(log.joined(), "7:0.07");
  EXPECT_EQ(qeltest::windowTextOf(real->getHwnd()), L"150 cm");
  EXPECT_DOUBLE_EQ(real->getValue(), 1.5);
}

TEST_F(NumericFixture, ArrowsStepInShownUnitsAndAnswerThroughTheDialogResult) {
  EXPECT_EQ(clickArrow(*real, 1), 1);  // the arrows' own position stays
  // One unit of delta is a hundredth of a shown unit: 0.01 / 100 = 0.0001 stored. The next click,
  // with -2, takes off 0.0002.
  EXPECT_DOUBLE_EQ(real->getValue(), 1.5001);
  clickArrow(*real, -2);
  EXPECT_DOUBLE_EQ(real->getValue(), 1.4999);

  // A scale that makes one shown step half a stored one still moves by one.
  Units doubled;
  doubled.setFactor(2);
  integer->setUnits(&doubled);
  clickArrowOf(integer->arrows(), 1);
  EXPECT_EQ(integer->getValue(), 1);
  clickArrowOf(integer->arrows(), -1);
  EXPECT_EQ(integer->getValue(), 0);
  integer->setUnits(nullptr);
}

TEST_F(NumericFixture, RaisingTheMinimumRaisesValueAndMaximum) {
  EventLog log;
  integer->setListener(&log, true, kEventIntegerQuery, kEventIntegerChanged, kEndOfEvents);
  integer->setMaximum(8);
  integer->setValue(5);
  // Drops what the two setters above logged, leaving only the effect of the new minimum.
  log.lines.clear();
  integer->setMinimum(10);
  // The value goes from 5 to 10 with a single query and change, and the maximum of 8 is pushed up
  // to 10 so that the range never turns over.
  EXPECT_EQ(log.joined(), "5:10 6");
  EXPECT_EQ(integer->getValue(), 10);
  EXPECT_EQ(integer->getMaximum(), 10);
  EXPECT_EQ(integer->arrows().getMinimum(), 10);
  real->setMinimum(-2.7);
  EXPECT_EQ(real->arrows().getMinimum(), -2);  // toward zero
}

TEST_F(NumericFixture, FieldsShowPlainValuesOnceTheirScaleIsGone) {
  {
    // Lives only in this block. Its end must make the field let go of the pointer and redraw its
    // text without a scale.
    Units metres;
    metres.set(1000, " mm");
    real->setUnits(&metres);
    EXPECT_EQ(qeltest::windowTextOf(real->getHwnd()), L"1500 mm");
  }
  EXPECT_EQ(real->getUnits(), nullptr);
  EXPECT_EQ(qeltest::windowTextOf(real->getHwnd()), L"1.5");
  clickArrow(*real, 100);  // no scale: a hundredth per unit of delta
  EXPECT_DOUBLE_EQ(real->getValue(), 2.5);
}

TEST_F(NumericFixture, FieldDeletedByItsUserTakesItsArrowsOutOfTheWindow) {
  // The fixture gave this field to the window, which would delete it a second time, so it is taken
  // out and added again without ownership.
  window.removeControl(integer, false);
  window.addControl(integer, false);  // now the user's to delete
  // Ids and handle are read now because they are needed after the field is gone.
  const uint32_t fieldId = integer->getId(), arrowsId = integer->arrows().getId();
  HWND arrows = integer->arrows().getHwnd();
  ASSERT_NE(window.controlById(arrowsId), nullptr);
  ASSERT_NE(arrows, nullptr);
  delete integer;
  integer = nullptr;
  EXPECT_EQ(window.controlById(fieldId), nullptr);
  EXPECT_EQ(window.controlById(arrowsId), nullptr);
  EXPECT_FALSE(::IsWindow(arrows));
}

TEST(NumericCopyTest, CopiesTakeRangeValueAndUnitsButNoListeners) {
  Units units;
  units.setFactor(3);
  ControlEditInteger source;
  source.setMinimum(-5);
  source.setMaximum(50);
  source.setValue(7);
  source.setUnits(&units);
  EventLog log;
  source.setListener(&log, true, kEndOfEvents);
  ControlBase* copy = source.clone();
  auto* field = static_cast<ControlEditInteger*>(copy);
  EXPECT_EQ(field->getValue(), 7);
  EXPECT_EQ(field->getMinimum(), -5);
  // The copy points to the same scale object; it does not get a scale of its own.
  EXPECT_EQ(field->getUnits(), &units);
  EXPECT_FALSE(field->isListener(&log));
  // Id 0: the copy belongs to no window yet.
  EXPECT_EQ(field->getId(), 0u);
  delete copy;
}

}  // namespace
