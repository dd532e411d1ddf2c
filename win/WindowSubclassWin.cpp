/*
 * Swaps a window's procedure and keeps the old one, which doubles as the installed mark.
 */
#include "win/WindowSubclass.h"

namespace QELwin {

void WindowSubclass::install(HWND window, const wchar_t* property, void* control, WNDPROC procedure) {
  // The property comes before the swap, because the new procedure needs it to find its control
  // from its first message on.
  if (m_classProcedure || !::SetPropW(window, property, control)) return;
  m_classProcedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(procedure)));
}

void WindowSubclass::remove(HWND window, const wchar_t* property) {
  if (window && m_classProcedure) {
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(m_classProcedure));
    ::RemovePropW(window, property);
  }
  m_classProcedure = nullptr;
}

}  // namespace QELwin
