#include "controls/RealEditControl.h"

#include <charconv>
#include <limits>

#include "controls/DialogItems.h"

namespace {

// 6 significant digits, no trailing zeros, exponents from 1e6 and below 1e-4.
TLabel shortReal(double number) {
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof(digits) - 1, number, std::chars_format::general, 6);
  *(error == std::errc() ? end : digits) = 0;
  return TLabel(digits);
}

}  // namespace

const TLabel& RealEditControl::typeName() const {
  static const TLabel name("RealEditControl");
  return name;
}

void RealEditControl::setRandomButton(bool on) {
  random().set(on);
  if (random().button()) random().button()->setTabStop(false);
}

void RealEditControl::display(WindowHandle dialogWindow) const {
  TLabel text = shortReal(toDisplay(number()));
  text.append(unitName());
  QELcontrols::setItemText(dialogWindow, getId(), text);
}

void RealEditControl::commitTyped(WindowHandle dialogWindow) {
  TLabel typed;
  double read = 0;
  if (QELcontrols::itemText(dialogWindow, getId(), kTypedLength, &typed) && QELcontrols::leadingReal(typed, &read))
    setNumber(fromDisplay(read));
}

Control::LResult RealEditControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                LParam lParam) {
  using namespace QELcontrols;
  if (message == kWmInitDialog) {
    // The spin button only steps: its range is the whole one, whatever the limits.
    sendToItem(dialogWindow, spinControl().getId(), kUdmSetBase, 10, 0);
    sendToItem(dialogWindow, spinControl().getId(), kUdmSetRange32,
               WParam(int64_t(std::numeric_limits<int32_t>::min())), std::numeric_limits<int32_t>::max());
  }
  if (message == kWmNotify && notifyCode(lParam) == kUdnDeltaPos) {
    // A step below the equality tolerance (a hundredth of a small display
    // unit) still moves the value: the step is not compared, it is taken.
    const auto* record = reinterpret_cast<const UpDownNotify*>(intptr_t(lParam));
    const Number stepped(number() + fromDisplay(record->delta / 100.0));
    if (isEnabled()) setValue(&stepped, false);
    return 1;
  }
  return NumberEditControl::handleMessage(dialogWindow, message, wParam, lParam);
}
