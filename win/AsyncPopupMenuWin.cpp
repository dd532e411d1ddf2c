/*
 * Tracks a popup menu from a hidden modal window and drives it by posted step messages. The
 * window's WM_INITDIALOG posts step 1, which blocks in the menu's own loop and then posts step 2
 * to close the window. A cancel posts step 0 into that loop, so the menu ends and the same path
 * closes the window.
 */
#include "win/AsyncPopupMenu.h"

namespace QELwin {

namespace {

// Input older than the menu would close it at once; the bound keeps a
// flood of input from holding the thread.
constexpr int kMaxDroppedInput = 1000;

// PM_QS_INPUT limits the removal to input; posted messages stay queued.
void dropPendingInput() {
  MSG message;
  for (int i = 0; i < kMaxDroppedInput && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD | PM_QS_INPUT);
       ++i) {
  }
}

}  // namespace

int32_t AsyncPopupMenu::show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool,
                             HMENU menu, HMENU popup, Listener* listener, int32_t x, int32_t y) {
  // Each coordinate is replaced on its own: x -1000 and y 40 with the cursor at (300, 200) gives
  // (300, 40).
  if (x == kAtCursor || y == kAtCursor) {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    if (x == kAtCursor) x = cursor.x;
    if (y == kAtCursor) y = cursor.y;
  }
  AsyncPopupMenu* dialog;
  try {
    dialog = QEL_NEW AsyncPopupMenu(parent, menu, popup, listener, x, y);
  } catch (...) {
    // No dialog exists to own them if its creation throws, so the menu and listener are released
    // here.
    if (menu) ::DestroyMenu(menu);
    delete listener;
    throw;
  }
  ::SetForegroundWindow(parent);
  return dialog->launch(owner, cancelWithOwner, pool);
}

AsyncPopupMenu::AsyncPopupMenu(HWND parent, HMENU menu, HMENU popup, Listener* listener, int32_t x, int32_t y)
    : m_parent(parent), m_menu(menu), m_popup(popup), m_listener(listener), m_x(x), m_y(y), m_hidden(*this) {}

AsyncPopupMenu::~AsyncPopupMenu() {
  // Precedes the release of the menu and listener, which a running work still uses.
  endAction();
  if (m_menu) ::DestroyMenu(m_menu);
  delete m_listener;
}

int32_t AsyncPopupMenu::cancel() {
  {
    MonitorGuard guard(monitor());
    setOwner(nullptr, false);
  }
  return AsyncDialog::cancel();
}

void AsyncPopupMenu::endOpenDialog() {
  // With no window yet there is nothing to post to; step 1 then finds endRequested set and closes
  // the window without showing the menu.
  if (HWND window = m_hidden.getHwnd()) ::PostMessageW(window, kStepMessage, 0, 0);
}

int32_t AsyncPopupMenu::work() {
  dropPendingInput();
  const MonitorReleased released(monitor());
  m_thread = ::GetCurrentThreadId();
  m_open = true;
  m_hidden.runModal(m_parent, nullptr);
  // Cleared before released takes the monitor back, so a waiting cancel can go on.
  m_open = false;
  return m_result;
}

void AsyncPopupMenu::Hidden::getTemplate(int32_t* resourceId, TemplateBytes* bytes) {
  *resourceId = 0;
  *bytes = makeBlankTemplate();
}

INT_PTR AsyncPopupMenu::Hidden::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Tracking is posted rather than called, so that it starts from the modal loop and not inside
    // the window's creation.
    setPosition(m_popup.m_x, m_popup.m_y, 0, 0, nullptr);
    ::PostMessageW(hwnd, kStepMessage, 1, 0);
  } else if (message == kStepMessage) {
    m_popup.step(hwnd, wParam);
  }
  return m_popup.m_listener ? m_popup.m_listener->onMessage(hwnd, message, wParam, lParam) : 0;
}

void AsyncPopupMenu::step(HWND window, WPARAM which) {
  if (which == 1 && !endRequested()) {
    ::SetForegroundWindow(window);
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu ends without a choice.
    m_result = int32_t(::TrackPopupMenu(m_popup, TPM_RETURNCMD, m_x, m_y, 0, window, nullptr));
    // Lets the menu close cleanly before the window goes.
    ::PostMessageW(window, WM_NULL, 0, 0);
    ::PostMessageW(window, kStepMessage, 2, 0);
  } else if (which == 1 || which == 2) {
    ::EndDialog(window, 1);
  } else {
    ::EndMenu();
  }
}

}  // namespace QELwin
