/*
 * Runs the modal content configuration window and swaps its pages. WM_INITDIALOG finds the
 * controls, inserts the tabs, lays them out and makes the first page; a tab change deletes the
 * page and makes another through makePage. m_tab serves as the sign that the window is usable:
 * while it is null, layout does nothing and no page is made.
 */
#include "dialogs/ContentWindow.h"

#include <commctrl.h>

#include <iterator>

#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "dialogs/PathWindow.h"
#include "dialogs/ProjectWindow.h"
#include "dialogs/UpdateContentWindow.h"

namespace QELdialogs {
namespace {

constexpr UINT kSetWindowFlags = SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;

struct TabText {
  const char* key;
  const char16_t* english;
};

// The order must match the Tab enumeration: the array index becomes the tab's position, and
// makePage receives the selected position.
constexpr TabText kTabTexts[] = {
    {"Tab-Update", u"Update"},
    {"Tab-Projects", u"Content Lists"},
    {"Tab-Paths", u"Paths"},
};

RECT windowRectOf(HWND window) {
  RECT rect{};
  QELwin::getWindowRectInParent(window, &rect);
  return rect;
}

}  // namespace

ContentWindow::ContentWindow(QELapiInternal* api)
    : m_api(api), m_client(api ? api->getContentClient(true) : nullptr) {}

ContentWindow::~ContentWindow() { close(0); }

void ContentWindow::runFor(QELapiInternal* api, HWND parent) {
  QELbase::noThrow([&] {
    ContentWindow window(api);
    window.runModal(parent, nullptr);
  });
}

void ContentWindow::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

QELwin::BaseWindow* ContentWindow::makePage(int32_t tab) {
  ClientRoot* root = m_api ? m_api->getClientRoot() : nullptr;
  switch (tab) {
    case kTabUpdate:
      return QEL_NEW UpdateContentWindow(m_api, m_client);
    case kTabProjects:
      return QEL_NEW ProjectWindow(root, m_client ? m_client->getContentTable() : nullptr, m_client);
    case kTabPaths:
      return QEL_NEW PathWindow(root, m_client);
    default:
      return nullptr;
  }
}

void ContentWindow::initialise() {
  HWND window = getHwnd();
  m_tab = ::GetDlgItem(window, kTabId);
  m_logo = ::GetDlgItem(window, kLogoId);
  m_filler = ::GetDlgItem(window, kFillerId);
  // The tabs must exist before the next two steps: layOut measures the header of tab 0, and
  // showSelectedPage asks which tab is selected.
  translateTexts();
  layOut(true);
  showSelectedPage();
}

void ContentWindow::translateTexts() {
  const Interpreter texts("API Content Configuration", nullptr);
  const TLabel title(texts.getText("Title", "QEL Content Configuration"));
  setItemText(0, "%Ts", &title);
  for (int32_t index = 0; index < int32_t(std::size(kTabTexts)); ++index) {
    TLabel text(texts.getText(kTabTexts[index].key, u""));
    // A missing translation must not leave a tab without a label.
    if (text.length() == 0) text = kTabTexts[index].english;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(text.wideText(true)));
    ::SendMessageW(m_tab, TCM_INSERTITEMW, WPARAM(index), LPARAM(&item));
  }
}

void ContentWindow::layOut(bool full) {
  // Size messages can come before initialise has found the controls, and after WM_DESTROY has
  // cleared m_tab.
  if (!m_tab) return;
  const int32_t width = getClientWidth();
  const RECT logo = windowRectOf(m_logo);
  const int32_t logoWidth = logo.right - logo.left;
  const int32_t logoHeight = logo.bottom - logo.top;
  const int32_t stripTop = getClientHeight() - logoHeight;
  RECT header{};
  ::SendMessageW(m_tab, TCM_GETITEMRECT, 0, LPARAM(&header));
  // With a client height of 400, a logo height of 60 and a header bottom of 20, stripTop is 340
  // and headerBottom 23. The page then starts at 21 and is 340 - 23 + 2 = 319 high, so it ends
  // exactly at the strip.
  const int32_t headerBottom = header.bottom + 3;
  // The page reaches 2 pixels under the headers' lower edge, behind them,
  // and down to the strip.
  if (m_page) m_page->setPosition(0, headerBottom - 2, width, stripTop - headerBottom + 2, m_tab);
  // A page change moves only the new page. A full layout moves the other controls without
  // redrawing, which is why it ends by invalidating the whole window.
  if (!full) return;
  ::SetWindowPos(m_logo, nullptr, 0, stripTop, 0, 0, kSetWindowFlags | SWP_NOSIZE);
  ::SetWindowPos(m_filler, nullptr, logoWidth, stripTop, width - logoWidth, logoHeight, kSetWindowFlags);
  ::SetWindowPos(m_tab, nullptr, 0, 0, width + 4, headerBottom, kSetWindowFlags);
  ::InvalidateRect(getHwnd(), nullptr, TRUE);
}

void ContentWindow::showSelectedPage() {
  // The old page goes first, and the pointer is cleared at once, so a page that cannot be made
  // leaves null rather than a deleted window.
  delete m_page;
  m_page = nullptr;
  if (!m_tab) return;
  const auto tab = int32_t(::SendMessageW(m_tab, TCM_GETCURSEL, 0, 0));
  QELbase::noThrow([&] { m_page = makePage(tab); });
  if (!m_page) return;
  m_page->createChild(getHwnd(), false, nullptr);
  // Placed while still hidden, so the page does not appear at a wrong position first.
  layOut(false);
  m_page->show(SW_SHOW);
}

INT_PTR ContentWindow::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      QELbase::noThrow([&] { initialise(); });
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // TCN_SELCHANGE is sent after the selection has changed, so the control already reports the
      // new tab.
      if (header && header->idFrom == UINT_PTR(kTabId) && header->code == UINT(TCN_SELCHANGE)) showSelectedPage();
      return 1;
    }
    case WM_SIZING:
    case WM_SIZE:
      layOut(true);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) != 0 || LOWORD(wParam) != IDCANCEL) return 0;
      close(IDCANCEL);
      return 1;
    case WM_DESTROY:
      // With m_tab null, showSelectedPage only deletes the page and makes no new one.
      m_tab = nullptr;
      showSelectedPage();
      return 0;
    default:
      return 0;
  }
}

}  // namespace QELdialogs
