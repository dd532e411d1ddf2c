/*
 * Shows the number with its unit in the edit field, gives the spin button the limits in the same
 * displayed units, and turns typed text back into the stored number.
 */
#include "controls/IntegerEditControl.h"

#include "controls/DialogItems.h"

const TLabel& IntegerEditControl::typeName() const {
  static const TLabel name("IntegerEditControl");
  return name;
}

void IntegerEditControl::display(WindowHandle dialogWindow) const {
  TLabel text;
  const TLabel name(unitName());
  text.format("%d%Ts", toDisplay(number()), QELcontrols::textArg(name));
  QELcontrols::setItemText(dialogWindow, getId(), text);
  QELcontrols::sendToItem(dialogWindow, spinControl().getId(), QELcontrols::kUdmSetRange32,
                          QELcontrols::WParam(int64_t(toDisplay(minimum()))), toDisplay(maximum()));
}

void IntegerEditControl::commitTyped(WindowHandle dialogWindow) {
  TLabel typed;
  // A field that cannot be read leaves the number as it was.
  if (QELcontrols::itemText(dialogWindow, getId(), kTypedLength, &typed))
    setNumber(fromDisplay(QELcontrols::leadingInt(typed)));
}
