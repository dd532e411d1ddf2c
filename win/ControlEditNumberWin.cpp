/*
 * Keeps a number, its limits, an optional scale and a pair of arrows in step with the text of an
 * edit field. Text read from the window, an arrow step and a program call meet in setValueEx,
 * which brings the number into range and passes it on to be asked about, stored and shown. Value
 * and limits are held unscaled; the scale is applied on the way to the text and undone on the way
 * back. The arrows are a control with an id of their own, so placing, enabling, showing and
 * numbering are passed on to them.
 */
#include "win/ControlEditNumber.h"

#include <cmath>

#include "win/BaseWindow.h"
#include "win/ComposedWindow.h"
#include "win/Units.h"

namespace QELwin {
namespace {

// The longest text a numeric field reads back.
constexpr int32_t kMaxNumberText = 63;

// Casting a double outside the int32_t range is undefined, so both bounds are tested first: 3e9
// gives INT32_MAX. NaN compares false with both bounds and would reach the cast, hence its own
// test.
int32_t clampToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

int32_t arrowLimit(double v) { return clampToInt(std::trunc(v)); }

template <class T>
ControlEditNumber<T>::ControlEditNumber() {
  m_arrows.setIntegerSteps(kInteger);
  m_arrows.setListener(this, true, kEventArrowStep, kEndOfEvents);
}

template <class T>
ControlEditNumber<T>::ControlEditNumber(const ControlEditNumber& other) : ControlEdit(other), m_arrows(other.m_arrows) {
  // Registers the copy with its own arrows, so that their steps arrive in this object's onEvent.
  m_arrows.setListener(this, true, kEventArrowStep, kEndOfEvents);
  // Plain assignments, because setMinimum and setMaximum would adjust the other limit and the
  // value on the way.
  m_minimum = other.m_minimum;
  m_maximum = other.m_maximum;
  m_value = other.m_value;
  // The scale is shared, not copied: setUnits adds this object to its listeners.
  setUnits(other.m_units);
}

template <class T>
ControlEditNumber<T>::~ControlEditNumber() {
  // Out of the window while both ids can still be collected.
  if (ComposedWindow* owner = getOwner()) owner->removeControl(this, false);
  // Both lists would call back into this object while its members go.
  m_arrows.setListener(this, false, kEndOfEvents);
  // onEvent clears m_units when the scale announces its end, hence the test.
  if (m_units) m_units->setListener(this, false, kEndOfEvents);
}

template <class T>
void ControlEditNumber<T>::setRect(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  const int32_t arrowsWidth = m_arrows.getWidth();
  // The arrows take the right end of the rectangle: with x 10, cx 100 and arrows 16 wide they
  // start at 94. The field itself keeps the full rectangle, and moveWindow subtracts the arrows
  // from it.
  m_arrows.setRect(x + cx - arrowsWidth, y, arrowsWidth, cy);
  ControlBase::setRect(x, y, cx, cy);
}

template <class T>
void ControlEditNumber<T>::setEnabled(bool enabled) {
  ControlBase::setEnabled(enabled);
  m_arrows.setEnabled(enabled);
}

template <class T>
void ControlEditNumber<T>::setVisible(bool visible) {
  ControlBase::setVisible(visible);
  m_arrows.setVisible(visible);
}

template <class T>
void ControlEditNumber<T>::setUnits(Units* units) {
  // The old scale must forget this object before the pointer to it is overwritten. The stored
  // value stays as it is; just its display changes.
  if (m_units) m_units->setListener(this, false, kEndOfEvents);
  m_units = units;
  if (units) units->setListener(this, true, kEventUnitsChanged, kEventListDestroyed, kEndOfEvents);
  m_arrows.setUnits(units);
  updateWindow();
}

template <class T>
void ControlEditNumber<T>::moveWindow(bool move, bool size) {
  HWND w = getHwnd();
  if (!w) return;
  // The field leaves room for its arrows; a field made from the template
  // also loses its edge to them.
  int32_t cx = getWidth() - m_arrows.getWidth();
  if (!windowMadeByControl()) cx += ::GetSystemMetrics(SM_CXEDGE);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING;
  if (!move) flags |= SWP_NOMOVE;
  if (!size) flags |= SWP_NOSIZE;
  ::SetWindowPos(w, nullptr, getX(), getY(), cx, getHeight(), flags);
}

template <class T>
void ControlEditNumber<T>::assignId(uint32_t* nextId, ControlBase** table, int32_t capacity, int32_t* index) {
  ControlBase::assignId(nextId, table, capacity, index);
  // The arrows continue with the counters the field has advanced, so their id follows the field's.
  m_arrows.assignId(nextId, table, capacity, index);
}

template <class T>
void ControlEditNumber<T>::collectIds(QELbase::Vector<uint32_t>* ids) const {
  ControlBase::collectIds(ids);
  m_arrows.collectIds(ids);
}

template <class T>
void ControlEditNumber<T>::updateWindow() {
  if (!getHwnd()) return;
  TLabel name;
  if (m_units) name.setLabel(m_units->name());
  const auto* unit = static_cast<const QELapi::TString*>(&name);
  TLabel text;
  if constexpr (kInteger) {
    text.format("%d%Ts", m_units ? m_units->toDisplayRounded(m_value) : m_value, unit);
  } else {
    // With %g the text has six significant digits: 0.12345678 appears as 0.123457, while m_value
    // keeps the full number.
    text.format("%g%Ts", m_units ? m_units->toDisplay(m_value) : m_value, unit);
  }
  showText(text);
}

template <class T>
void ControlEditNumber<T>::readWindow() {
  if (!getHwnd()) return;
  const TLabel text = readText(kMaxNumberText);
  if constexpr (kInteger) {
    int32_t n = text.toLong(10);
    if (m_units) n = m_units->fromDisplayRounded(n);
    // With a scale the display is forced, so that the unit name comes back after a typed number
    // even if the value is the same.
    setValueEx(n, true, m_units != nullptr);
  } else {
    double n = text.toDouble();
    if (m_units) n = m_units->fromDisplay(n);
    setValueEx(n, true, m_units != nullptr);
  }
}

template <class T>
void ControlEditNumber<T>::setValueEx(T v, bool fromWindow, bool force) {
  if constexpr (!kInteger) {
    // NaN compares false with both limits, so clamping would let it through.
    if (std::isnan(v)) v = m_minimum;
  }
  // With limits 0 and 10 a typed 25 becomes 10 and sets force, so the window does not go on
  // showing 25.
  clampForcing(&v, m_minimum, m_maximum, &force);
  changeShownValue(*this, &m_value, v, fromWindow, force, kInteger ? kEventIntegerQuery : kEventRealQuery,
                   kInteger ? kEventIntegerChanged : kEventRealChanged, [this] { updateWindow(); });
}

template <class T>
void ControlEditNumber<T>::setMinimum(T m) {
  m_minimum = m;
  m_arrows.setMinimum(kInteger ? int32_t(m) : arrowLimit(double(m)));
  // The limits must be in order before setValue clamps against them. With limits 0 and 10 and
  // value 5, a minimum of 20 first lifts the maximum to 20 and then asks for the value 20.
  if (m_maximum < m_minimum) m_maximum = m_minimum;
  if (m_value < m_minimum) setValue(m_minimum);
}

template <class T>
void ControlEditNumber<T>::setMaximum(T m) {
  m_maximum = m;
  m_arrows.setMaximum(kInteger ? int32_t(m) : arrowLimit(double(m)));
  if (m_minimum > m_maximum) m_minimum = m_maximum;
  if (m_value > m_maximum) setValue(m_maximum);
}

template <class T>
void ControlEditNumber<T>::step(double s) {
  if constexpr (kInteger) {
    // A click is at least one whole step, whatever the scale makes of it.
    double next = double(m_value) + std::trunc(s);
    // A step of 0.4 truncates to 0 and would do nothing, so it counts as 1; a step of 2.7 counts
    // as 2.
    if (s > 0 && s < 1) next = double(m_value) + 1;
    if (s < 0 && s > -1) next = double(m_value) - 1;
    // The sum is formed in double, where INT32_MAX + 1 is exact; in int32_t it would overflow
    // before it could be clamped.
    setValueEx(clampToInt(next), false, false);
  } else {
    setValueEx(m_value + s, false, false);
  }
}

template <class T>
int32_t ControlEditNumber<T>::onEvent(CallbackList* list, int32_t event, va_list args) {
  if (list == &m_arrows && event == kEventArrowStep) {
    step(va_arg(args, double));
  } else if (list == m_units && m_units) {
    // The pointer goes before the redisplay, so updateWindow shows the plain number and does not
    // ask a scale that is ending.
    if (event == kEventListDestroyed) m_units = nullptr;
    if (event == kEventListDestroyed || event == kEventUnitsChanged) updateWindow();
  }
  return 0;
}

// The members are defined in this source file, so both kinds are instantiated here for the other
// sources to link against.
template class ControlEditNumber<double>;
template class ControlEditNumber<int32_t>;

}  // namespace QELwin
