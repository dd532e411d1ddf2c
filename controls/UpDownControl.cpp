/*
 * Gives the spin button its type name and the class data naming the common controls' up-down
 * window class.
 */
#include "controls/UpDownControl.h"

#include "controls/DialogItems.h"

const TLabel& UpDownControl::typeName() const {
  static const TLabel name("UpDownControl");
  return name;
}

uint8_t* UpDownControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::namedClass(u"msctls_updown32", byteSize);
}
