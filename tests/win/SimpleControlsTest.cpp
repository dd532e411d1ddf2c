/*
 * Tests buttons, check boxes, sliders, static texts and frames as live child windows of a modeless
 * window. A test first makes and places its controls, adds them to the window and then calls
 * create; listeners matter in that order, because some controls decide while being made which
 * input they will report. Input is imitated with sent messages, so its effects are complete when
 * the call returns. The log joins event numbers with spaces and can be told to refuse an event.
 * The painting test reads pixels from the actual screen.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"

#include <commctrl.h>

#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/ControlCheckBox.h"
#include "win/ControlFrame.h"
#include "win/ControlSlider.h"
#include "win/ControlStaticText.h"

namespace {

using namespace QELwin;
using qeltest::EventLog;
using qeltest::RecordingHost;

// Returns the control under its own type, so that one expression can make, place and keep it.
template <class C>
C* placed(C* control, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  control->setRect(x, y, cx, cy);
  return control;
}

struct SimpleFixture : ::testing::Test {
  // Called by each test instead of from SetUp, because controls and listeners have to be in place
  // before the windows are made.
  void create() {
    window.setWidth(400);
    window.setHeight(300);
    window.create(host.window, nullptr, kModeModeless);
    ::SetForegroundWindow(window.getHwnd());
  }
  void TearDown() override { window.close(0); }
  // Packs the message as a real control does: id in the low word, notification code in the high
  // word, handle in the last parameter.
  LRESULT command(ControlBase* c, WORD code) {
    return ::SendMessageW(window.getHwnd(), WM_COMMAND, MAKEWPARAM(c->getId(), code), LPARAM(c->getHwnd()));
  }

  // Declared before the window and so destroyed after it, since it owns that window.
  RecordingHost host;
  ComposedWindow window;
};

TEST_F(SimpleFixture, RightClicksCountOnlyWhenHeardAsTheButtonWasMadeAndReleasedOverIt) {
  auto* heard = placed(new ControlButton, 5, 5, 80, 24);
  auto* late = placed(new ControlButton, 5, 40, 80, 24);
  EventLog log, lateLog;
  heard->setListener(&log, true, kEventClicked, kEventRightClicked, kEndOfEvents);
  window.addControl(heard, true);
  window.addControl(late, true);
  create();
  // Attached after create: the button was made with nobody listening for right clicks, so this log
  // stays empty.
  late->setListener(&lateLog, true, kEventRightClicked, kEndOfEvents);

  command(heard, BN_CLICKED);
  ::SendMessageW(heard->getHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  // The button looks pressed while the right mouse button is held, as it would for the left.
  EXPECT_TRUE(::SendMessageW(heard->getHwnd(), BM_GETSTATE, 0, 0) & BST_PUSHED);
  ::SendMessageW(heard->getHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(::SendMessageW(heard->getHwnd(), BM_GETSTATE, 0, 0) & BST_PUSHED);
  // Pressed on the button, released outside: no right click.
  ::SendMessageW(heard->getHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  ::SendMessageW(heard->getHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(WORD(-5), 10));
  // The last release was at x = WORD(-5), which reads as -5 when taken as signed, left of the
  // button. The log therefore holds one click (1) and one right click (2), not two.
  EXPECT_EQ(log.joined(), "1 2");

  ::SendMessageW(late->getHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  ::SendMessageW(late->getHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(lateLog.joined(), "");
}

TEST_F(SimpleFixture, RefusedCheckIsSetBack) {
  auto* box = placed(new ControlCheckBox, 5, 5, 100, 20);
  EventLog log;
  log.refuse = {kEventIntegerQuery};
  box->setListener(&log, true, kEndOfEvents);
  window.addControl(box, true);
  create();
  ::SendMessageW(box->getHwnd(), BM_CLICK, 0, 0);
  // The query carries the state the box would take. After the refusal both the stored state and
  // the visible mark must be unchecked, with no event 6.
  EXPECT_EQ(log.joined(), "5:1");
  EXPECT_EQ(box->getState(), 0);
  EXPECT_EQ(::SendMessageW(box->getHwnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  log.refuse.clear();
  ::SendMessageW(box->getHwnd(), BM_CLICK, 0, 0);
  EXPECT_EQ(box->getState(), 1);
  // Setting the state from code also asks and reports, which adds the final "5:0 6" to the log.
  box->setState(0);
  EXPECT_EQ(::SendMessageW(box->getHwnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(log.joined(), "5:1 5:1 6 5:0 6");
}

TEST_F(SimpleFixture, SliderReportsStepsKeysAndOneChangePerDrag) {
  auto* slider = placed(new ControlSlider, 5, 5, 200, 30);
  slider->setMinimum(0);
  slider->setMaximum(100);
  EventLog log;
  slider->setListener(&log, true, kEventIntegerQuery, kEventIntegerChanged, kEndOfEvents);
  window.addControl(slider, true);
  // The window gets something to scroll, as 1000 exceeds both its sides. Otherwise the End key
  // check below would pass even if the window took the key.
  window.setScrollBars(false, true);
  create();
  window.setContentSize(true, 1000);
  EXPECT_EQ(::SendMessageW(slider->getHwnd(), TBM_GETTIC, 0, 0), 50);

  // Ten positions pass without an event, as in a drag. Only the release that follows is reported,
  // once, with the last position.
  for (int p = 1; p <= 10; ++p) ::SendMessageW(slider->getHwnd(), TBM_SETPOS, TRUE, p);
  NMHDR released = {slider->getHwnd(), slider->getId(), UINT(NM_RELEASEDCAPTURE)};
  ::SendMessageW(window.getHwnd(), WM_NOTIFY, slider->getId(), LPARAM(&released));
  EXPECT_EQ(log.joined(), "5:10 6");
  EXPECT_EQ(slider->getValue(), 10);

  // The End key: the slider goes to its end, the window does not scroll.
  log.lines.clear();
  ::SendMessageW(slider->getHwnd(), WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(slider->getValue(), 100);
  EXPECT_EQ(log.joined(), "5:100 6");
  EXPECT_EQ(window.getScrollPos(true), 0);
}

TEST_F(SimpleFixture, NegativeSliderRangeHasItsTickAtTheMiddle) {
  // (Wine's trackbar divides by zero over the whole int range; the midpoint
  // of that range is checked natively.)
  auto* slider = placed(new ControlSlider, 5, 5, 200, 30);
  slider->setMinimum(-1001);
  slider->setMaximum(1000);
  window.addControl(slider, true);
  create();
  // The midpoint is (-1001 + 1000) / 2 = -0.5, which goes to 0; rounding downwards would give -1.
  EXPECT_EQ(::SendMessageW(slider->getHwnd(), TBM_GETTIC, 0, 0), 0);
  slider->setValue(-7);
  EXPECT_EQ(::SendMessageW(slider->getHwnd(), TBM_GETPOS, 0, 0), -7);
}

TEST_F(SimpleFixture, StaticTextNotifiesOnlyWithAListenerAsItIsMade) {
  auto* quiet = placed(new ControlStaticText, 5, 5, 100, 20);
  auto* clickable = placed(new ControlStaticText, 5, 30, 100, 20);
  EventLog log;
  clickable->setListener(&log, true, kEventClicked, kEndOfEvents);
  window.addControl(quiet, true);
  window.addControl(clickable, true);
  create();
  // A static control sends its parent clicks only with SS_NOTIFY. The style is set only where a
  // listener was present before create.
  EXPECT_FALSE(::GetWindowLongW(quiet->getHwnd(), GWL_STYLE) & SS_NOTIFY);
  EXPECT_TRUE(::GetWindowLongW(clickable->getHwnd(), GWL_STYLE) & SS_NOTIFY);
  command(clickable, STN_CLICKED);
  EXPECT_EQ(log.joined(), "1");
}

TEST_F(SimpleFixture, FrameLiesBelowTheControlsItSurrounds) {
  auto* inside = placed(new ControlButton, 20, 30, 60, 20);
  auto* frame = placed(new ControlFrame, 5, 5, 200, 100);
  frame->setText("Group");
  window.addControl(inside, true);
  window.addControl(frame, true);
  create();
  // No next sibling means the frame is at the bottom of the stacking order, so the button inside
  // it is not covered, although the frame was added last.
  EXPECT_EQ(::GetWindow(frame->getHwnd(), GW_HWNDNEXT), nullptr);
  EXPECT_FALSE(::GetWindowLongW(frame->getHwnd(), GWL_STYLE) & WS_TABSTOP);
  wchar_t text[32] = {};
  ::GetWindowTextW(frame->getHwnd(), text, 32);
  EXPECT_STREQ(text, L"Group");
}

// What the screen shows of a static text painted in its own colour and font.
TEST_F(SimpleFixture, ColouredTextIsPaintedInItsColour) {
  auto* text = placed(new ControlStaticText, 10, 10, 300, 80);
  text->setText("WWWW");
  // Smoothing is off so that glyph pixels have exactly the text colour; blended edges would not be
  // counted. The large heavy letters give well over the 200 pixels asked for below.
  HFONT font = ::CreateFontW(60, 0, 0, 0, FW_HEAVY, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Tahoma");
  text->setFont(font);
  text->setFont(font);  // the same handle again is kept, not deleted
  EXPECT_NE(::GetObjectType(font), 0u);
  window.addControl(text, true);
  create();
  ::SetWindowPos(window.getHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Repaints at once, gives the screen time to catch up and counts the matching pixels in the
  // text's rectangle. The window was made topmost because a window above it would be counted in
  // its place.
  auto shown = [&](COLORREF colour) {
    ::RedrawWindow(window.getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qeltest::pumpFor(100);
    RECT r;
    ::GetWindowRect(text->getHwnd(), &r);
    return qeltest::countScreenPixels(r, colour);
  };
  EXPECT_EQ(shown(RGB(255, 0, 0)), 0);
  // Shows that the text is painted at all, so that the zero for red is not just an empty area.
  EXPECT_GT(shown(::GetSysColor(COLOR_WINDOWTEXT)), 200);
  text->setColor(255, 0, 0);
  text->setUseColor(true);
  EXPECT_GT(shown(RGB(255, 0, 0)), 200);
  text->setUseColor(false);
  text->setFont(nullptr);  // back to the window's own painting
  EXPECT_EQ(shown(RGB(255, 0, 0)), 0);
}

// A copy that shared the handle would destroy the source's bitmap when deleted. GetObjectType
// gives 0 for a dead handle, which is how the survival is checked.
TEST(SimpleCopyTest, CopiedButtonHasItsOwnBitmap) {
  ControlButton source;
  HBITMAP bitmap = ::CreateBitmap(4, 4, 1, 32, nullptr);
  source.setBitmap(bitmap);
  ControlBase* copy = source.clone();
  HBITMAP copied = static_cast<ControlButton*>(copy)->getBitmap();
  EXPECT_NE(copied, nullptr);
  EXPECT_NE(copied, bitmap);
  delete copy;
  EXPECT_NE(::GetObjectType(bitmap), 0u);  // the source's bitmap lives on
  EXPECT_TRUE(source.getStyle() & BS_BITMAP);
}

}  // namespace
