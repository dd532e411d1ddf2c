/*
 * Implements a plain text item whose value is its own caption, so setting the value replaces the
 * caption. The default is a separate copy, taken from the caption once the base reader has
 * succeeded. The width is worked out from the current position, so it changes when the control is
 * moved.
 */
#include "controls/StaticTextControl.h"

#include "controls/ClassForms.h"
#include "controls/DialogItems.h"

StaticTextControl::StaticTextControl(const StaticTextControl& other) : HostControl(other) {
  setHeight(kHeight);
  assign(other);
  // The inherited assign does not know this field, so it is copied separately.
  m_default = other.m_default;
}

const TLabel& StaticTextControl::typeName() const {
  static const TLabel name("StaticTextControl");
  return name;
}

bool StaticTextControl::readText(QELapi::Creator& creator) {
  if (!Control::readText(creator)) return false;
  return QELbase::noThrow(false, [&] {
    m_default = *Control::getCaption();
    return true;
  });
}

bool StaticTextControl::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&] {
    m_default = *Control::getCaption();
    return true;
  });
}

int32_t StaticTextControl::setValue(const QELapi::Param* value, bool skipIfEqual) {
  TLabel text;
  if (!QELcontrols::paramAs(value, &text)) return 0;
  if (skipIfEqual && text == TLabelArg(*Control::getCaption())) return 0;
  setCaption(TLabelArg(text));
  // Reported after the caption is replaced, so that the new text is passed on.
  valueChanged(Control::getCaption());
  return 0;
}

void StaticTextControl::setDefault(const QELapi::Param* value) { QELcontrols::paramAs(value, &m_default); }

uint16_t StaticTextControl::getWidth() const {
  if (!isShown()) return 0;
  uint16_t x = 0, y = 0;
  getPosition(&x, &y);
  // The unsigned position may hold a negative x: 65531 reads as -5 and gives the full 100. An x of
  // 30 gives 70, and from 100 on the width stays 1.
  const auto signedX = int16_t(x);
  if (signedX < 0) return kRightEdge;
  return signedX >= kRightEdge ? 1 : uint16_t(kRightEdge - signedX);
}

uint8_t* StaticTextControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::predefinedClass(0x0082, byteSize);
}

Control::LResult StaticTextControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                  LParam lParam) {
  TLabel text;
  if (message == QELcontrols::kWmInitDialog && keyLabel().length() > 0 && translate(TLabelArg(keyLabel()), &text))
    QELcontrols::setItemText(dialogWindow, getId(), text);
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}
