/*
 * Finds the window that a system call opens and ends it on request, through two hooks on the
 * calling thread. While a Watch lives, createHook records the first window without WS_CHILD, and
 * endOpenDialog posts a registered message to it. messageHook catches that message on the dialog's
 * thread and calls EndDialog there. waitWhileOpen lets the cancelling thread wait until the Watch
 * is gone.
 */
#include "win/AsyncSystemDialog.h"

namespace QELwin {

namespace {

// The dialog whose call runs on this thread; nested calls stack.
thread_local AsyncSystemDialog* t_watched = nullptr;

// Bounds the wait of a cancel for a dialog that ignores its end.
constexpr DWORD kEndWaitMs = 10000;

}  // namespace

UINT AsyncSystemDialog::endMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"QEL_WIN_END_ASYNC_DIALOG");
  return message;
}

AsyncSystemDialog::Watch::Watch(AsyncSystemDialog& dialog)
    : m_previous(t_watched),
      m_create(::SetWindowsHookExW(WH_CBT, createHook, nullptr, ::GetCurrentThreadId())),
      m_messages(::SetWindowsHookExW(WH_GETMESSAGE, messageHook, nullptr, ::GetCurrentThreadId())) {
  dialog.m_window = nullptr;
  dialog.m_thread = ::GetCurrentThreadId();
  dialog.m_open = true;
  t_watched = &dialog;
}

AsyncSystemDialog::Watch::~Watch() {
  // Read before the restore; this relies on nested watches ending in reverse order.
  AsyncSystemDialog* dialog = t_watched;
  t_watched = m_previous;
  if (m_messages) ::UnhookWindowsHookEx(m_messages);
  if (m_create) ::UnhookWindowsHookEx(m_create);
  dialog->m_window = nullptr;
  dialog->m_open = false;
}

LRESULT CALLBACK AsyncSystemDialog::createHook(int code, WPARAM wParam, LPARAM lParam) {
  AsyncSystemDialog* dialog = t_watched;
  // Later top-level windows are ignored once one is recorded.
  if (code == HCBT_CREATEWND && dialog && !dialog->m_window.load()) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    if (!(create->lpcs->style & WS_CHILD)) {
      HWND window = reinterpret_cast<HWND>(wParam);
      // Stored before endRequested is read, while a cancel sets its request before reading
      // m_window; whichever comes second sees the other, so the end message gets posted.
      dialog->m_window = window;
      // A cancel that came before the window: it ends as soon as it runs.
      if (dialog->endRequested()) ::PostMessageW(window, endMessage(), 0, 0);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK AsyncSystemDialog::messageHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* message = reinterpret_cast<MSG*>(lParam);
  // Acts only on removal, as a peek with PM_NOREMOVE would show the same message again.
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message == endMessage()) {
    ::EndDialog(message->hwnd, 0);
    // Leaves the dialog's loop nothing to dispatch for it.
    message->message = WM_NULL;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void AsyncSystemDialog::endOpenDialog() {
  if (HWND window = m_window.load()) ::PostMessageW(window, endMessage(), 0, 0);
}

void waitWhileOpen(const std::atomic<bool>& open, const std::atomic<DWORD>& dialogThread) {
  // Waiting on the dialog's own thread would block the very loop that has to close it.
  if (dialogThread.load() == ::GetCurrentThreadId()) return;
  const DWORD start = ::GetTickCount();
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  while (open.load() && ::GetTickCount() - start < kEndWaitMs) {
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
  }
}

}  // namespace QELwin
