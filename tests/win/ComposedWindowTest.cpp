/*
 * Checks the life of a composed window: how it numbers its controls and writes them into a dialog
 * template, creates, moves and translates itself, and finally ends. Most tests build controls on
 * the heap, add them, create the window on a recording host and then send real window messages.
 * Ids start at 1150 and link a control object to its child window, so many checks compare the
 * object's id and handle with what Windows reports. The window object outlives its HWND: closing
 * destroys only the latter, and create can follow again.
 */
#include "win/ComposedWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/TestSupport.h"
#include "tests/win/WindowTestSupport.h"
#include "win/ControlButton.h"
#include "win/ControlStaticText.h"

namespace {

using namespace QELwin;
using qeltest::EventLog;
using qeltest::RecordingHost;

// A window whose controls and hooks log into one shared line.
struct LoggingWindow : ComposedWindow {
  // Must be set before create, because onFirstInit writes through it without a check.
  std::string* log = nullptr;
  void onFirstInit() override { *log += "init "; }
  void onDestroy() override { *log += "destroy "; }
};

struct LoggingButton : ControlButton {
  std::string* log = nullptr;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Logged before the base class handles the message, so the entry marks the moment the button
    // hears of it.
    if (message == WM_DESTROY) *log += "button:destroy ";
    return ControlButton::handleMessage(dialog, message, wParam, lParam);
  }
};

// Narrows each UTF-16 unit to one char, which is right only for ASCII text.
std::string ascii(const TLabel& text) {
  std::string out;
  for (char16_t c : qeltest::unitsOf(text)) out += char(c);
  return out;
}

// Answers from a plain map and records what it was asked for. It hands itself out as the
// translator handle, and the two counters let a test check that each handle found was also given
// back.
struct FakeTranslator : TranslatorPort {
  std::map<std::string, std::string> texts;
  int found = 0, givenBack = 0;
  std::string askedId, askedSection;
  void* findTranslator(const TLabel& id, const TLabel& section) override {
    askedId = ascii(id);
    askedSection = ascii(section);
    ++found;
    return this;
  }
  bool lookUp(void*, const TLabel& key, TLabel* out) override {
    auto it = texts.find(ascii(key));
    // A missing key leaves out untouched, and the caller has to keep its own text.
    if (it == texts.end()) return false;
    out->assign(it->second.c_str());
    return true;
  }
  void giveBack(void*) override { ++givenBack; }
};

// The caller owns the new button until it hands it to a window.
ControlButton* button(const char* text, int32_t x) {
  auto* b = new ControlButton;
  b->setText(text);
  b->setRect(x, 5, 40, 20);
  return b;
}

TEST(ComposedWindowTest, ControlsAreNumberedInOrderAndWrittenIntoTheTemplate) {
  ComposedWindow w;
  for (int i = 0; i < 3; ++i) w.addControl(button("B", 5 + 50 * i), true);
  // The window is never created in this test, so the numbering is started by hand.
  w.numberControls();
  // Starts at -1 so that the expected 0 can only come from getTemplate.
  int32_t resource = -1;
  TemplateBytes bytes;
  w.getTemplate(&resource, &bytes);
  EXPECT_EQ(resource, 0);
  uint16_t items = 0;
  // A DLGTEMPLATE begins with two 4-byte style fields, so its item count is the 16-bit word at
  // offset 8.
  std::memcpy(&items, bytes.data() + 8, 2);
  EXPECT_EQ(items, 3);
  // Each item takes 28 bytes, a multiple of four, so no padding is needed to align the next one.
  EXPECT_EQ(bytes.size(), kComposedHeaderSize + 3 * 28);  // 18 + 4 + 4 ("B") + 2, each
  uint16_t secondId = 0;
  // The id is the last word of the 18-byte item head, at offset 16. Skipping the header and one
  // item of 28 bytes reaches the second control, which has 1150 + 1.
  std::memcpy(&secondId, bytes.data() + kComposedHeaderSize + 28 + 16, 2);
  EXPECT_EQ(secondId, 1151);
}

TEST(ComposedWindowTest, LiveWindowHandsFreedIdsAgainAndKeepsTheOthers) {
  RecordingHost host;
  ComposedWindow w;
  ControlButton* a = button("a", 5);
  ControlButton* b = button("b", 55);
  ControlButton* c = button("c", 105);
  w.addControl(a, true);
  w.addControl(b, true);
  w.addControl(c, true);
  w.setWidth(300);
  w.setHeight(100);
  w.create(host.window, nullptr, kModeChild);
  ASSERT_NE(w.getHwnd(), nullptr);
  EXPECT_EQ(a->getId(), 1150u);
  EXPECT_EQ(c->getId(), 1152u);
  ASSERT_NE(c->getHwnd(), nullptr);

  w.removeControl(c, true);  // deleted at once: not handling a message
  EXPECT_EQ(::GetDlgItem(w.getHwnd(), 1152), nullptr);
  ControlButton* d = button("d", 105);
  w.addControl(d, true);
  // c held the highest id, so removing it frees 1152 for the next control.
  EXPECT_EQ(d->getId(), 1152u);
  EXPECT_NE(d->getHwnd(), nullptr);  // bound through WM_PARENTNOTIFY
  EXPECT_EQ(::GetDlgCtrlID(d->getHwnd()), 1152);

  w.removeControl(b, true);  // from the middle: a hole
  ControlButton* e = button("e", 155);
  w.addControl(e, true);
  // Only ids freed at the end are handed out again. With a at 1150 and d at 1152, the new control
  // gets 1153 and 1151 stays empty.
  EXPECT_EQ(e->getId(), 1153u);
  EXPECT_EQ(a->getId(), 1150u);
  EXPECT_EQ(w.controlById(1151), nullptr);
  // A late command for the empty id must find no control and simply return 0.
  EXPECT_EQ(::SendMessageW(w.getHwnd(), WM_COMMAND, MAKEWPARAM(1151, BN_CLICKED), 0), 0);
  w.close(0);
}

TEST(ComposedWindowTest, ControlDeletedByItsUserLeavesTheWindow) {
  RecordingHost host;
  ComposedWindow w;
  auto* a = button("a", 5);
  // Added with false, and the test deletes the button itself.
  w.addControl(a, false);
  w.create(host.window, nullptr, kModeChild);
  // Kept apart, because the button can no longer be asked once it is deleted.
  HWND window = a->getHwnd();
  ASSERT_NE(window, nullptr);
  delete a;
  EXPECT_EQ(w.controlCount(), 0);
  EXPECT_EQ(w.controlById(1150), nullptr);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(::SendMessageW(w.getHwnd(), WM_COMMAND, MAKEWPARAM(1150, BN_CLICKED), 0), 0);
  w.close(0);
}

TEST(ComposedWindowTest, PositionSettersKeepWhatTheyDoNotSet) {
  RecordingHost host;
  ComposedWindow w;
  w.setX(10);
  w.setY(20);
  w.setWidth(120);
  w.setHeight(80);
  w.create(host.window, nullptr, kModeChild);
  RECT r;
  getWindowRectInParent(w.getHwnd(), &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 120);
  // Before create the setters only store values; from here on they move the live window, and the
  // other three values must survive.
  w.setX(40);
  getWindowRectInParent(w.getHwnd(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom - r.top, 80);
  // x stays 40 through kKeepCoordinate and y becomes 50, while the zeros that follow leave the
  // width at 120.
  w.setPosition(kKeepCoordinate, 50, 0, 0, nullptr);
  EXPECT_EQ(w.getX(), 40);
  EXPECT_EQ(w.getY(), 50);
  EXPECT_EQ(w.getWidth(), 120);
  w.close(0);
}

TEST(ComposedWindowTest, TitleAndTextsAreTranslatedWhereATranslationExists) {
  RecordingHost host;
  FakeTranslator translator;
  // The window title is looked up under the fixed key "Title", a control's text under the
  // control's name. "other" has no entry and keeps its own text.
  translator.texts = {{"Title", "Titel 100%"}, {"okButton", "Gut"}};
  ComposedWindow w;
  w.setTitle("Title %d");
  auto* ok = button("OK", 5);
  ok->setName("okButton");
  auto* other = button("Other", 55);
  other->setName("other");
  w.addControl(ok, true);
  w.addControl(other, true);
  w.setTranslator(&translator, "translations-id", "NameDialog");
  w.create(host.window, nullptr, kModeModeless);
  wchar_t text[64] = {};
  ::GetWindowTextW(w.getHwnd(), text, 64);
  EXPECT_STREQ(text, L"Titel 100%");  // shown exactly, not formatted
  ::GetWindowTextW(ok->getHwnd(), text, 64);
  EXPECT_STREQ(text, L"Gut");
  ::GetWindowTextW(other->getHwnd(), text, 64);
  EXPECT_STREQ(text, L"Other");
  EXPECT_EQ(translator.askedId, "translations-id");
  EXPECT_EQ(translator.askedSection, "NameDialog");
  EXPECT_EQ(translator.found, translator.givenBack);
  w.close(0);

  // Without a title key the title stays as it is, verbatim.
  translator.texts.clear();
  ComposedWindow plain;
  plain.setTitle("50% done");
  plain.setTranslator(&translator, "id", "Section");
  plain.create(host.window, nullptr, kModeModeless);
  ::GetWindowTextW(plain.getHwnd(), text, 64);
  EXPECT_STREQ(text, L"50% done");
  plain.close(0);
}

TEST(ComposedWindowTest, WithoutAPortOfItsOwnTheInstalledOneTranslates) {
  RecordingHost host;
  FakeTranslator installed;
  installed.texts = {{"Title", "Installed"}};
  TranslatorPort::install(&installed);
  ComposedWindow w;
  w.setTitle("Plain");
  w.setTranslator(nullptr, "translations-id", "NameDialog");
  w.create(host.window, nullptr, kModeModeless);
  // Taken out again at once, since the installed pointer is global and would outlive this local
  // object. The title was already set during create.
  TranslatorPort::install(nullptr);
  wchar_t text[64] = {};
  ::GetWindowTextW(w.getHwnd(), text, 64);
  EXPECT_STREQ(text, L"Installed");
  EXPECT_EQ(installed.askedSection, "NameDialog");
  EXPECT_EQ(installed.found, installed.givenBack);
  w.close(0);
}

TEST(ComposedWindowTest, CloseCommandsAreNotSpecialButWmCloseCloses) {
  RecordingHost host;
  ComposedWindow w;
  w.create(host.window, nullptr, kModeModeless);
  // The dialog manager sends IDCANCEL for Escape, so this shows that such a command alone leaves
  // the window open.
  EXPECT_EQ(::SendMessageW(w.getHwnd(), WM_COMMAND, IDCANCEL, 0), 0);
  EXPECT_NE(w.getHwnd(), nullptr);
  ::SendMessageW(w.getHwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(w.getHwnd(), nullptr);
}

TEST(ComposedWindowTest, DestructionIsToldBeforeTheControlsHearIt) {
  RecordingHost host;
  std::string log;
  LoggingWindow w;
  w.log = &log;
  auto* b = new LoggingButton;
  b->log = &log;
  w.addControl(b, true);
  struct WindowEvents : QELwin::Callback {
    std::string* log;
    int32_t onEvent(CallbackList*, int32_t event, va_list) override {
      *log += "event" + std::to_string(event) + " ";
      return 0;
    }
  } events;
  events.log = &log;
  // The event list is variadic, and kEndOfEvents must end it.
  w.setListener(&events, true, kEventWindowDestroyed, kEndOfEvents);
  w.create(host.window, nullptr, kModeChild);
  w.close(0);
  // The listener hears first, then the window's own hook, then the button. Both can therefore
  // still use the controls' windows.
  EXPECT_EQ(log, "init event35 destroy button:destroy ");
  // The window object and its controls survive and can be made again.
  log.clear();
  w.create(host.window, nullptr, kModeChild);
  EXPECT_NE(b->getHwnd(), nullptr);
  EXPECT_EQ(log, "init ");
  // Closed while events still exists: it is declared after w and so dies before it.
  w.close(0);
}

TEST(ComposedWindowTest, ControlDisposedInItsOwnClickIsDeletedAfterTheClick) {
  RecordingHost host;
  ComposedWindow w;
  auto* b = button("x", 5);
  EventLog clicks;
  bool aliveAfterDispose = false;
  clicks.hook = [&](int32_t event) {
    if (event != kEventClicked) return;
    // Deletion has to wait until the click has unwound, otherwise the next line would read a
    // deleted button.
    b->dispose();
    aliveAfterDispose = b->getOwner() == &w;  // still in its window while the click runs
  };
  b->setListener(&clicks, true, kEventClicked, kEndOfEvents);
  w.addControl(b, true);
  w.create(host.window, nullptr, kModeChild);
  HWND window = b->getHwnd();
  ::SendMessageW(w.getHwnd(), WM_COMMAND, MAKEWPARAM(1150, BN_CLICKED), LPARAM(window));
  EXPECT_TRUE(aliveAfterDispose);
  // The click was sent, so the deferred deletion is already done when SendMessageW returns.
  EXPECT_EQ(w.controlCount(), 0);
  EXPECT_FALSE(::IsWindow(window));
  w.close(0);
}

TEST(ComposedWindowTest, WindowDeletedDirectlyIsNotDeletedAgain) {
  RecordingHost host;
  auto* w = new ComposedWindow;
  // With this flag the end of the HWND deletes the object. The destructor ends the HWND itself, so
  // it must not set off a second delete.
  w->setDeleteOnDestroy(true);
  w->addControl(button("a", 5), true);
  w->create(host.window, nullptr, kModeModeless);
  HWND window = w->getHwnd();
  delete w;  // ends the window inside; ASan-free double deletion would crash here
  EXPECT_FALSE(::IsWindow(window));
}

TEST(ComposedWindowTest, OnlyTheDialogsOwnChildrenAreTakenFromParentNotices) {
  // Counts the creations routed to it.
  struct CountingButton : ControlButton {
    int creations = 0;
    INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_CREATE) ++creations;
      return ControlButton::handleMessage(dialog, message, wParam, lParam);
    }
  };
  RecordingHost host;
  ComposedWindow outer;
  auto* outerFirst = new CountingButton;
  outer.addControl(outerFirst, true);
  outer.create(host.window, nullptr, kModeChild);
  ComposedWindow inner;
  inner.create(outer.getHwnd(), nullptr, kModeChild);
  HWND before = outerFirst->getHwnd();
  // A control of the inner window, numbered 1150 as well: the system tells
  // the outer window too, which must not take it for its own.
  auto* b = button("b", 5);
  inner.addControl(b, true);
  // As Windows tells every ancestor (Wine here only the parent).
  ::SendMessageW(outer.getHwnd(), WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 1150), LPARAM(b->getHwnd()));
  ::SendMessageW(outer.getHwnd(), WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 1150), LPARAM(b->getHwnd()));
  // The count is never reset, so 0 also says that the button's own creation in outer.create did
  // not arrive here as WM_CREATE.
  EXPECT_EQ(outerFirst->creations, 0);
  // Had the WM_DESTROY notice been taken, the button would have lost its handle to a stranger with
  // the same id.
  EXPECT_EQ(outerFirst->getHwnd(), before);
  EXPECT_EQ(::GetParent(b->getHwnd()), inner.getHwnd());
  // The inner window is a child of the outer one, so it is closed first, before Windows would
  // destroy it along with its parent.
  inner.close(0);
  outer.close(0);
}

}  // namespace
