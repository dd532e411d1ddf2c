/*
 * Turns clicks on the arrows into kEventArrowStep events and keeps the native control's range
 * matched to the limits and the units. Limits are stored in the owner's own units; updateRange
 * converts them for display and sends them once a window exists, so the setters may run before
 * creation. A click goes the other way: its displayed delta is converted back through the units
 * and handed to notify.
 */
#include "win/ControlUpDown.h"

#include <commctrl.h>

#include "win/BaseWindow.h"
#include "win/Units.h"

namespace QELwin {
namespace {

// The extremes mean "no limit" and are not scaled.
int32_t shownLimit(const Units* units, int32_t v) {
  if (!units || v == INT32_MIN || v == INT32_MAX) return v;
  return units->toDisplayRounded(v);
}

}  // namespace

ControlUpDown::ControlUpDown() { setWidth(::GetSystemMetrics(SM_CXVSCROLL)); }

ControlUpDown::ControlUpDown(const ControlUpDown& other)
    : ControlBase(other), m_integerSteps(other.m_integerSteps), m_minimum(other.m_minimum), m_maximum(other.m_maximum) {
  setUnits(other.m_units);
}

ControlUpDown::~ControlUpDown() { setUnits(nullptr); }

void ControlUpDown::setUnits(Units* units) {
  // The old units must drop this object as a listener before the pointer to them is lost; the
  // destructor passes null to get just this step.
  if (m_units) m_units->setListener(this, false, kEndOfEvents);
  m_units = units;
  if (units) units->setListener(this, true, kEventUnitsChanged, kEventListDestroyed, kEndOfEvents);
  updateRange();
}

void ControlUpDown::setMinimum(int32_t m) {
  m_minimum = m;
  // The newest limit wins: with a range of 0 to 10, setMinimum(20) gives 20 to 20.
  if (m_maximum < m) m_maximum = m;
  updateRange();
}

void ControlUpDown::setMaximum(int32_t m) {
  m_maximum = m;
  if (m_minimum > m) m_minimum = m;
  updateRange();
}

void ControlUpDown::updateRange() {
  if (!getHwnd()) return;
  if (!m_integerSteps) sendMessage(UDM_SETBASE, 10, 0, BaseWindow::kPayloadValue);
  sendMessage(UDM_SETRANGE32, WPARAM(shownLimit(m_units, m_minimum)), LPARAM(shownLimit(m_units, m_maximum)),
              BaseWindow::kPayloadValue);
}

INT_PTR ControlUpDown::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE || message == WM_INITDIALOG) {
    updateRange();
  } else if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) {
    double step = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
    // A delta of 1 becomes 0.01 here, or stays 1 with integer steps, before the units convert it.
    if (!m_integerSteps) step /= 100.0;
    if (m_units) step = m_units->fromDisplay(step);
    notify(kStopNever, kEventArrowStep, step);
    // A dialog answers a notification through DWLP_MSGRESULT: 1 keeps the
    // arrows' own position where it is.
    ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

int32_t ControlUpDown::onEvent(CallbackList* list, int32_t event, va_list) {
  if (list != m_units) return 0;
  // Cleared before updateRange, which would otherwise ask the dying units to convert the limits.
  if (event == kEventListDestroyed) m_units = nullptr;
  if (event == kEventListDestroyed || event == kEventUnitsChanged) updateRange();
  return 0;
}

}  // namespace QELwin
