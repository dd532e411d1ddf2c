/*
 * Holds an integer inside a range and mirrors it in a native trackbar. New values pass through
 * setValueEx, which checks them against the range and has updateWindow move the thumb; readWindow
 * brings the thumb's position back the same way, marked as coming from the window. Without a
 * window only the members change, and handleMessage sends range and value once there is one.
 */
#include "win/ControlSlider.h"

#include <commctrl.h>

#include "win/BaseWindow.h"
#include "win/WindowGeometry.h"

namespace QELwin {

void ControlSlider::setValueEx(int32_t v, bool fromWindow, bool force) {
  clampForcing(&v, m_minimum, m_maximum, &force);
  changeShownValue(*this, &m_value, v, fromWindow, force, kEventIntegerQuery, kEventIntegerChanged,
                   [this] { updateWindow(); });
}

void ControlSlider::setMinimum(int32_t m) {
  m_minimum = m;
  // A minimum above the maximum pulls the maximum along: with 0 to 10 and value 5, setMinimum(20)
  // gives 20 to 20 and then value 20.
  if (m_maximum < m) m_maximum = m;
  updateRange();
  if (m_value < m_minimum) setValue(m_minimum);
}

void ControlSlider::setMaximum(int32_t m) {
  m_maximum = m;
  if (m_minimum > m) m_minimum = m;
  updateRange();
  if (m_value > m_maximum) setValue(m_maximum);
}

void ControlSlider::updateRange() {
  if (!getHwnd()) return;
  sendMessage(TBM_SETRANGEMIN, TRUE, m_minimum, BaseWindow::kPayloadValue);
  sendMessage(TBM_SETRANGEMAX, TRUE, m_maximum, BaseWindow::kPayloadValue);
  sendMessage(TBM_SETTIC, 0, rangeMidpoint(m_minimum, m_maximum), BaseWindow::kPayloadValue);
}

void ControlSlider::updateWindow() {
  if (getHwnd()) sendMessage(TBM_SETPOS, TRUE, m_value, BaseWindow::kPayloadValue);
}

void ControlSlider::readWindow() {
  if (getHwnd()) setValueEx(int32_t(::SendMessageW(getHwnd(), TBM_GETPOS, 0, 0)), true, false);
}

INT_PTR ControlSlider::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
      // The range goes first: a new trackbar spans 0 to 100 and would cut a position of 250 down
      // to 100.
      updateRange();
      updateWindow();
      break;
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == NM_RELEASEDCAPTURE) {
        readWindow();
        return 1;
      }
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // TB_THUMBTRACK lands in the default branch, so nothing is read while the thumb is still
      // being dragged.
      switch (LOWORD(wParam)) {
        case TB_LINEUP:
        case TB_LINEDOWN:
        case TB_PAGEUP:
        case TB_PAGEDOWN:
        case TB_TOP:
        case TB_BOTTOM:
        case TB_ENDTRACK:
          readWindow();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

}  // namespace QELwin
