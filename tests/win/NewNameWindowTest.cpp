/*
 * Drives the name prompt through its real window, once as a blocking call and once as a modeless
 * form with a listener. In the blocking case the test thread sits inside ask, so a second thread
 * finds the window, types and presses, and is joined before the outcome is checked. In the
 * modeless case the test thread does this itself and then pumps messages until the listener has
 * heard. The cursor is placed first because the window's position follows from it.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"

#include <atomic>
#include <string>
#include <thread>

#include "win/NewNameWindow.h"

namespace {

using QELwin::NewNameWindow;
using qeltest::windowTextOf;

// The label is converted in a copy, so the caller's stays as it was; a null result becomes an
// empty string, since std::string cannot be built from null.
std::string narrow(const TLabel& text) {
  TLabel copy(text);
  const char* t = copy.narrowText(true);
  return t ? t : "";
}

HWND childWithText(HWND dialog, const wchar_t* text) {
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (windowTextOf(c) == text) return c;
  }
  return nullptr;
}

HWND editOf(HWND dialog) { return ::FindWindowExW(dialog, nullptr, L"Edit", nullptr); }

// Posted, not sent: the caller goes on at once instead of waiting for the handler that ends the
// dialog.
void click(HWND dialog, HWND button) {
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED), LPARAM(button));
}

// The place is the cursor less (95, 50): (640, 512) gives (545, 462). It is then held between zero
// and the desktop less (190, 100), so x = 1279 gives 1280 - 190 = 1090 and not 1184. An empty
// desktop switches the limits off.
TEST(NewNameWindowTest, TheWindowIsCentredOnTheCursorAndKeptOnTheDesktop) {
  const struct {
    POINT cursor;
    SIZE desktop;
    POINT place;
  } cases[] = {
      {{5, 5}, {1280, 1024}, {0, 0}},
      {{1279, 1023}, {1280, 1024}, {1090, 924}},
      {{1919, 1079}, {1920, 1080}, {1730, 980}},
      {{640, 512}, {1280, 1024}, {545, 462}},
      {{5000, 5000}, {0, 0}, {4905, 4950}},
  };
  for (const auto& c : cases) {
    const POINT p = NewNameWindow::placeAt(c.cursor, c.desktop);
    EXPECT_EQ(p.x, c.place.x) << c.cursor.x;
    EXPECT_EQ(p.y, c.place.y) << c.cursor.y;
  }
}

// Runs the modal prompt while another thread fills its field and presses a
// button; the window's place is read before the press.
struct Prompt {
  bool run(const wchar_t* button, const wchar_t* typed, TLabel& name) {
    // Taken outside the lambda, where the same call would name the watcher's own thread.
    const DWORD thread = ::GetCurrentThreadId();
    std::thread watcher([&] {
      HWND dialog = nullptr;
      for (int i = 0; i < 500 && !dialog; ++i, ::Sleep(10)) {
        ::EnumThreadWindows(
            thread,
            [](HWND w, LPARAM out) {
              if (!::IsWindowVisible(w) || windowTextOf(w) != L"New Name") return TRUE;
              *reinterpret_cast<HWND*>(out) = w;
              return FALSE;
            },
            LPARAM(&dialog));
      }
      if (!dialog) return;
      ::GetWindowRect(dialog, &place);
      // Sending waits until the text is set, so the posted press cannot overtake it. A null text
      // leaves the field alone.
      if (typed) ::SendMessageW(editOf(dialog), WM_SETTEXT, 0, LPARAM(typed));
      click(dialog, childWithText(dialog, button));
    });
    const bool accepted = NewNameWindow::ask(nullptr, "New Name", name, nullptr, "", "API Project Name", nullptr);
    watcher.join();
    return accepted;
  }
  RECT place{};
};

TEST(NewNameWindowTest, OkAcceptsTheFieldsTextAtTheCursorAndCancelKeepsTheName) {
  ASSERT_TRUE(qeltest::placeCursor(1279, 1023));
  TLabel name("Project");
  Prompt ok;
  EXPECT_TRUE(ok.run(L"OK", L"Renamed", name));
  EXPECT_EQ(narrow(name), "Renamed");
  // Matches the second case of the placement test, so the desktop must be 1280 by 1024.
  EXPECT_EQ(ok.place.left, 1090);
  EXPECT_EQ(ok.place.top, 924);
  Prompt empty;
  EXPECT_TRUE(empty.run(L"OK", L"", name));
  EXPECT_EQ(narrow(name), "");
  name = "Kept";
  Prompt cancel;
  EXPECT_FALSE(cancel.run(L"Cancel", L"Other", name));
  EXPECT_EQ(narrow(name), "Kept");
}

TEST(NewNameWindowTest, TheModelessFormTellsItsListenerOnceWhileItCanStillBeAsked) {
  struct Listener : QELwin::Callback {
    int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list) override {
      if (event != QELwin::kEventWindowDestroyed) return 0;
      ++heard;
      auto* window = static_cast<NewNameWindow*>(list);
      accepted = window->isAccepted();
      name = narrow(window->getName());
      return 0;
    }
    int heard = 0;
    bool accepted = false;
    std::string name;
  } listener;
  qeltest::RecordingHost owner;
  TLabel name("First");
  ASSERT_TRUE(qeltest::placeCursor(400, 300));
  // With a listener the call returns false at once, before there is an answer, and the caller's
  // label keeps its text.
  EXPECT_FALSE(NewNameWindow::ask(owner.window, "New Name", name, nullptr, "", "", &listener));
  EXPECT_FALSE(::IsWindowEnabled(owner.window));
  HWND dialog = ::GetWindow(owner.window, GW_ENABLEDPOPUP);
  if (!dialog) dialog = ::FindWindowW(nullptr, L"New Name");
  ASSERT_TRUE(dialog);
  ::SendMessageW(editOf(dialog), WM_SETTEXT, 0, LPARAM(L"Second"));
  click(dialog, childWithText(dialog, L"OK"));
  ASSERT_TRUE(qeltest::pumpUntil([&] { return listener.heard > 0 && !::IsWindow(dialog); }));
  // Gives a second notice time to arrive, so that the count of one means something.
  qeltest::pumpFor(50);
  EXPECT_EQ(listener.heard, 1);
  EXPECT_TRUE(listener.accepted);
  EXPECT_EQ(listener.name, "Second");
  EXPECT_TRUE(::IsWindowEnabled(owner.window));
  EXPECT_EQ(narrow(name), "First");
}

}  // namespace
