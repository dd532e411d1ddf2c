// The part of the asynchronous dialogs that shows a system dialog (a
// message box, a file or folder chooser): it records the one top-level
// window that its own call opens on the running thread, so that a cancel
// ends exactly that window and no other window of the thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "win/AsyncDialog.h"

namespace QELwin {

// For a cancel on another thread than the dialog's: waits, bounded, until
// the dialog has closed, answering the messages sent to this thread
// meanwhile (ending a dialog re-enables its owner, which may be one of this
// thread's windows).
void waitWhileOpen(const std::atomic<bool>& open, const std::atomic<DWORD>& dialogThread);

class AsyncSystemDialog : public AsyncDialog {
 public:
  HWND getParent() const { return m_parent; }

 protected:
  explicit AsyncSystemDialog(HWND parent) : m_parent(parent) {}

  // Runs the system dialog's call without the monitor, watching the windows
  // that the thread makes meanwhile. Returns the call's answer.
  template <class Call>
  auto showWatched(Call&& call) {
    const MonitorReleased released(monitor());
    const Watch watch(*this);
    return call();
  }

  void endOpenDialog() override;
  void waitForDialogEnd() override { waitWhileOpen(m_open, m_thread); }

 private:
  class Watch {
   public:
    explicit Watch(AsyncSystemDialog& dialog);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    AsyncSystemDialog* m_previous;
    HHOOK m_create;
    HHOOK m_messages;
  };

  static LRESULT CALLBACK createHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK messageHook(int code, WPARAM wParam, LPARAM lParam);
  static UINT endMessage();

  HWND m_parent;
  std::atomic<HWND> m_window{nullptr};
  std::atomic<bool> m_open{false};
  std::atomic<DWORD> m_thread{0};
};

}  // namespace QELwin
