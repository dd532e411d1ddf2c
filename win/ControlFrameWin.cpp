/*
 * Shows the frame's text when it changes and when its window starts, and then moves the window to
 * the bottom of the Z order, beneath the controls it surrounds.
 */
#include "win/ControlFrame.h"

namespace QELwin {

void ControlFrame::textChanged() { showControlText(*this); }

INT_PTR ControlFrame::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CREATE && message != WM_INITDIALOG) return ControlBase::handleMessage(dialog, message, wParam, lParam);
  showControlText(*this);
  ControlBase::handleMessage(dialog, message, wParam, lParam);
  if (HWND w = getHwnd()) ::SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  return 1;
}

}  // namespace QELwin
