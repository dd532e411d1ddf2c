// A popup menu tracked from a hidden 1 x 1 modal window, as an asynchronous
// dialog: the answer is the chosen command id, 0 for none. A cancel of the
// popup also detaches it, so its own cancel reports to no one.
#pragma once

#include <windows.h>

#include "win/AsyncSystemDialog.h"
#include "win/BaseWindow.h"

namespace QELwin {

class AsyncPopupMenu final : public AsyncDialog {
 public:
  // Hears every message of the hidden window and answers it.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual INT_PTR onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  };

  // Stands for the cursor's coordinate.
  static constexpr int32_t kAtCursor = -1000;
  // The hidden window's message: wParam 1 tracks, 2 ends, any other ends the menu.
  static constexpr UINT kStepMessage = WM_USER + 6;

  // Takes over menu (destroyed with the popup) and listener (deleted with it);
  // popup is the menu handle that is tracked.
  static int32_t show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool, HMENU menu,
                      HMENU popup, Listener* listener, int32_t x, int32_t y);
  ~AsyncPopupMenu() override;

  int32_t cancel() override;
  HWND getWindow() const { return m_hidden.getHwnd(); }
  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }

 protected:
  int32_t work() override;
  void endOpenDialog() override;
  void waitForDialogEnd() override { waitWhileOpen(m_open, m_thread); }

 private:
  class Hidden : public BaseWindow {
   public:
    explicit Hidden(AsyncPopupMenu& popup) : m_popup(popup) {}
    void getTemplate(int32_t* resourceId, TemplateBytes* bytes) override;
    INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

   private:
    AsyncPopupMenu& m_popup;
  };

  AsyncPopupMenu(HWND parent, HMENU menu, HMENU popup, Listener* listener, int32_t x, int32_t y);
  void step(HWND window, WPARAM which);

  HWND m_parent;
  HMENU m_menu;
  HMENU m_popup;
  Listener* m_listener;
  int32_t m_x;
  int32_t m_y;
  Hidden m_hidden;
  std::atomic<bool> m_open{false};
  std::atomic<DWORD> m_thread{0};
};

}  // namespace QELwin
