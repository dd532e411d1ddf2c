/*
 * Opens the content configuration window modally and checks its tab pages, its layout, the order
 * in which it closes and the places that open it. Selecting a tab makes the window build a page
 * through makePage and delete the one before, so at most one page is current and getPage is null
 * after closing. The tests work from steps inside the modal loop, switch tabs with selectTab and
 * leave with pressEscape. Both send their messages, so the effect of a tab change can be read on
 * the next line.
 */
#include "dialogs/ContentWindow.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "dialogs/DialogsRegistration.h"
#include "dialogs/PathWindow.h"
#include "dialogs/ProjectWindow.h"
#include "dialogs/SelectionDialog.h"
#include "dialogs/SelectionInterface.h"
#include "dialogs/UpdateContentWindow.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using QELdialogs::ContentWindow;
using QELdialogs::PathWindow;
using QELdialogs::ProjectWindow;
using QELdialogs::UpdateContentWindow;

constexpr const wchar_t* kTitle = L"QEL Content Configuration";

// The rectangle is relative to the parent, so it can be compared with the dialog's client size.
RECT rectOf(HWND window) {
  RECT rect{};
  QELwin::getWindowRectInParent(window, &rect);
  return rect;
}

void selectTab(HWND dialog, int32_t tab) {
  HWND tabs = ::GetDlgItem(dialog, ContentWindow::kTabId);
  ::SendMessageW(tabs, TCM_SETCURSEL, WPARAM(tab), 0);
  // TCM_SETCURSEL does not notify the parent, so the notification a user's click would cause is
  // sent by hand. It goes out even when the tab was already selected, which is how the tests
  // choose the same tab twice.
  NMHDR header{tabs, UINT_PTR(ContentWindow::kTabId), UINT(TCN_SELCHANGE)};
  ::SendMessageW(dialog, WM_NOTIFY, WPARAM(ContentWindow::kTabId), LPARAM(&header));
}

// Sends the command that the dialog manager makes from the Escape key, so no keyboard focus is
// needed.
void pressEscape(HWND dialog) { ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }

// The buffer starts zeroed, so a tab that does not exist gives an empty string.
std::wstring tabText(HWND dialog, int32_t tab) {
  wchar_t buffer[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 64;
  ::SendDlgItemMessageW(dialog, ContentWindow::kTabId, TCM_GETITEMW, WPARAM(tab), LPARAM(&item));
  return buffer;
}

// A connection page that notes, as it goes, which windows still exist.
class WatchedPage final : public UpdateContentWindow {
 public:
  WatchedPage(QELapiInternal* api, QELcls::ContentClient* client, std::vector<std::pair<bool, bool>>* seen)
      : UpdateContentWindow(api, client), m_seen(seen) {}
  // Runs before the base class destructors, while the page still knows its handle. The first flag
  // tells whether the page's window exists, the second whether its parent does; a null handle
  // gives false for both.
  ~WatchedPage() override {
    HWND self = getHwnd();
    m_seen->push_back({self && ::IsWindow(self), self && ::IsWindow(::GetParent(self))});
  }

 private:
  // Not owned: it points into the WatchedWindow, so a page must be deleted before that window
  // object's vector goes.
  std::vector<std::pair<bool, bool>>* m_seen;
};

class WatchedWindow final : public ContentWindow {
 public:
  explicit WatchedWindow(QELapiInternal* api) : ContentWindow(api) {}
  std::vector<std::pair<bool, bool>> seen;

 protected:
  // Only the update tab gets a watched page; the other tabs keep the base window's pages and leave
  // no entry in seen.
  QELwin::BaseWindow* makePage(int32_t tab) override {
    return tab == kTabUpdate ? QEL_NEW WatchedPage(nullptr, getClient(), &seen) : ContentWindow::makePage(tab);
  }
};

class ContentConfiguration : public seltest::SelectionContent {
 protected:
  // The window's handle, once the modal window of that title shows.
  static HWND openWindow() {
    // #32770 is the system's window class for dialogs. A window that exists but is still hidden
    // counts as not found, so the waiting step tries again.
    HWND found = ::FindWindowW(L"#32770", kTitle);
    return found && ::IsWindowVisible(found) ? found : nullptr;
  }
};

TEST_F(ContentConfiguration, EachTabMakesAFreshPageAndDeletesTheOldOne) {
  ContentWindow window(api.operator->());
  EXPECT_EQ(window.getClient(), api->getContentClient(false));
  std::vector<std::wstring> texts;
  struct Step {
    int32_t tab;
    HWND page;
    bool update, projects, paths, oldGone;
  };
  std::vector<Step> steps;
  const INT_PTR result = qeltest::runModalWith(window, host.window, [&](HWND dialog) {
    texts = {qeltest::windowTextOf(dialog), tabText(dialog, 0), tabText(dialog, 1), tabText(dialog, 2)};
    HWND previous = nullptr;
    // -1 leaves the tab alone, to look at the page the window opened with. The last two entries
    // are both 0, to see whether choosing the current tab still replaces its page.
    for (const int32_t tab : {-1, 2, 1, 0, 0}) {
      if (tab >= 0) selectTab(dialog, tab);
      QELwin::BaseWindow* page = window.getPage();
      HWND shown = page ? page->getHwnd() : nullptr;
      // oldGone is true for the first step, which has no previous page; after that it asks whether
      // the last step's handle is dead.
      steps.push_back({tab, shown, dynamic_cast<UpdateContentWindow*>(page) != nullptr,
                       dynamic_cast<ProjectWindow*>(page) != nullptr,
                       dynamic_cast<PathWindow*>(page) != nullptr, !previous || !::IsWindow(previous)});
      previous = shown;
      if (shown) {
        EXPECT_TRUE(::IsWindowVisible(shown)) << tab;
        EXPECT_EQ(::GetParent(shown), dialog) << tab;
      }
    }
    pressEscape(dialog);
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(texts, (std::vector<std::wstring>{kTitle, L"Update", L"Content Lists", L"Paths"}));
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_TRUE(steps[0].update) << "the first tab opens selected";
  EXPECT_TRUE(steps[1].paths && steps[1].oldGone);
  EXPECT_TRUE(steps[2].projects && steps[2].oldGone);
  EXPECT_TRUE(steps[3].update && steps[3].oldGone);
  EXPECT_TRUE(steps[4].update && steps[4].oldGone) << "the same tab again makes a new page";
  EXPECT_EQ(window.getPage(), nullptr);
}

TEST_F(ContentConfiguration, ThePageFillsTheSpaceBetweenTheHeadersAndTheStrip) {
  ContentWindow window(api.operator->());
  struct Layout {
    RECT page, logo, filler, tab, header;
    SIZE client;
  };
  std::vector<Layout> layouts;
  qeltest::runModalWith(window, host.window, [&](HWND dialog) {
    // Takes one snapshot of the layout. It is called on opening, after the dialog has grown by 120
    // x 90 pixels, and after a change to tab 2, so the same rules are checked for a resize and for
    // a newly made page.
    auto measure = [&] {
      Layout at{};
      at.page = rectOf(window.getPage()->getHwnd());
      at.logo = rectOf(::GetDlgItem(dialog, ContentWindow::kLogoId));
      at.filler = rectOf(::GetDlgItem(dialog, ContentWindow::kFillerId));
      at.tab = rectOf(::GetDlgItem(dialog, ContentWindow::kTabId));
      ::SendDlgItemMessageW(dialog, ContentWindow::kTabId, TCM_GETITEMRECT, 0, LPARAM(&at.header));
      RECT client{};
      ::GetClientRect(dialog, &client);
      at.client = {client.right, client.bottom};
      layouts.push_back(at);
    };
    measure();
    RECT frame{};
    ::GetWindowRect(dialog, &frame);
    ::SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + 120, frame.bottom - frame.top + 90,
                   SWP_NOMOVE | SWP_NOZORDER);
    measure();
    selectTab(dialog, 2);
    measure();
    pressEscape(dialog);
  });
  ASSERT_EQ(layouts.size(), 3u);
  // Proves that the resize took effect; otherwise the second snapshot would only repeat the first.
  EXPECT_GT(layouts[1].client.cx, layouts[0].client.cx);
  for (const Layout& at : layouts) {
    // The strip at the bottom is as high as the logo: with a client height of 300 and a logo of
    // 33, it starts at 267, and the page must end there too.
    const int32_t stripTop = at.client.cy - (at.logo.bottom - at.logo.top);
    EXPECT_EQ(at.logo.left, 0);
    EXPECT_EQ(at.logo.top, stripTop);
    EXPECT_EQ(at.logo.bottom - at.logo.top, 33) << "the logo keeps its bitmap's size";
    EXPECT_EQ(at.logo.right - at.logo.left, 194);
    EXPECT_EQ(at.filler.left, at.logo.right);
    EXPECT_EQ(at.filler.right, at.client.cx) << "the filler reaches the right edge";
    EXPECT_EQ(at.filler.top, stripTop);
    EXPECT_EQ(at.filler.bottom, at.client.cy);
    EXPECT_EQ(at.tab.right - at.tab.left, at.client.cx + 4);
    // With a header bottom of 22 the tab control ends at 25 and the page starts at 23, so the page
    // overlaps the control's last two pixels and leaves no gap.
    EXPECT_EQ(at.tab.bottom, at.header.bottom + 3) << "only the headers of the tab control show";
    EXPECT_EQ(at.page.top, at.header.bottom + 1);
    EXPECT_EQ(at.page.bottom, stripTop) << "the page ends where the strip begins";
    EXPECT_EQ(at.page.left, 0);
    EXPECT_EQ(at.page.right, at.client.cx);
  }
}

TEST_F(ContentConfiguration, ClosingDeletesThePageWhileBothWindowsExist) {
  WatchedWindow window(api.operator->());
  qeltest::runModalWith(window, host.window, [&](HWND dialog) {
    // Tab 0 is already open, so this deletes the first watched page and makes a second, which the
    // closing then deletes. That accounts for the two entries expected in seen.
    selectTab(dialog, 0);
    pressEscape(dialog);
  });
  EXPECT_EQ(window.seen, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
  EXPECT_EQ(window.getPage(), nullptr);
  EXPECT_EQ(window.getHwnd(), nullptr);
}

TEST_F(ContentConfiguration, WithoutAnApiObjectThePagesHaveNoClient) {
  ContentWindow window(nullptr);
  // Without an API object there is no client to ask for, yet the window must still open and make
  // its pages.
  EXPECT_EQ(window.getClient(), nullptr);
  bool paths = false;
  qeltest::runModalWith(window, host.window, [&](HWND dialog) {
    selectTab(dialog, 2);
    paths = dynamic_cast<PathWindow*>(window.getPage()) != nullptr;
    pressEscape(dialog);
  });
  EXPECT_TRUE(paths);
}

// Configure Content and selection query 11 open the window modally for
// their API object; the selection of the asking window is kept first.
TEST_F(ContentConfiguration, TheSelectionDialogAndInterfaceOpenIt) {
  QELdialogs::registerDialogs();
  int opened = 0;
  // Must be called before each action that opens the window, because that action returns only
  // after the window has closed. A step is used up when it runs, so each opening needs a new one.
  auto closeWhenOpen = [&] {
    qeltest::whenWindow(openWindow, [&](HWND dialog) {
      ++opened;
      pressEscape(dialog);
    });
  };
  {
    QELdialogs::SelectionDialog dialog;
    dialog.setApi(api.operator->());
    dialog.createChild(host.window, true, nullptr);
    ASSERT_NE(dialog.getSelectionWindow(), nullptr);
    closeWhenOpen();
    qeltest::clickButton(dialog.getHwnd(), QELdialogs::SelectionDialog::kConfigureId);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(QELdialogs::SelectionWindow2::hasLastSelection());
    // Cleared so that the check after the second opening proves that this way of opening keeps the
    // selection too, and does not just see the first one's.
    QELdialogs::SelectionWindow2::clearLastSelection();
    closeWhenOpen();
    // Sends the query directly, without the button, to reach the window by the second way.
    dialog.getSelectionWindow()->notifyListeners(dialog.getSelectionWindow(), QELdialogs::kQueryConfigureRequested);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(QELdialogs::SelectionWindow2::hasLastSelection());
  }
  auto* face = static_cast<QELapiSI::SelectionInterface*>(api->newInterface(QELapiSI::SelectionInterface::kInterfaceCode));
  ASSERT_NE(face, nullptr);
  face->show(host.window, 1, QELapiSI::SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr);
  // getWindow is called through the dialogs' own class, so the interface pointer is cast down
  // first.
  QELdialogs::SelectionWindow2* shown = static_cast<QELdialogs::SelectionInterface*>(face)->getWindow();
  ASSERT_NE(shown, nullptr);
  closeWhenOpen();
  shown->notifyListeners(shown, QELdialogs::kQueryConfigureRequested);
  // The count runs on over the three ways: button, query in the dialog, query in the interface's
  // window.
  EXPECT_EQ(opened, 3);
  face->destroy(QELapi::kDestroyFree);
}

}  // namespace
