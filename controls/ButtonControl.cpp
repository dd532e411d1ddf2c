/*
 * Turns Windows button messages into actions for controls that hold no value. A click message ends
 * in click(), which for ButtonControl means press(): it offers a temporary 1 to the enabled-only
 * setter, and setValue here only notifies.
 */
#include "controls/ButtonControl.h"

#include "base/PrimParam.h"
#include "base/Types.h"
#include "controls/DialogItems.h"
#include "controls/MultiEffect.h"

// The skip flag is ignored: nothing is stored to compare with, so repeated presses with the same 1
// each notify.
int32_t BaseButtonControl::setValue(const QELapi::Param* value, bool) {
  valueChanged(value);
  return 0;
}

uint8_t* BaseButtonControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::predefinedClass(0x0080, byteSize);
}

MultiEffect* BaseButtonControl::createEffect() const {
  auto* effect = QEL_NEW ConditionalMultiEffect();
  effect->setValueType(QELbase::kTypeString);
  return effect;
}

void BaseButtonControl::translateText(WindowHandle dialogWindow) const {
  TLabel text;
  if (translate(TLabelArg(keyLabel()), &text)) QELcontrols::setItemText(dialogWindow, getId(), text);
}

Control::LResult BaseButtonControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                  LParam lParam) {
  // Setting the text does not end the message; Control still gets it, whereas a click stops here
  // with 1.
  if (message == QELcontrols::kWmInitDialog) translateText(dialogWindow);
  if (message == QELcontrols::kWmCommand && QELcontrols::commandCode(wParam) == QELcontrols::kBnClicked) {
    click();
    return 1;
  }
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}

const TLabel& ButtonControl::typeName() const {
  static const TLabel name("ButtonControl");
  return name;
}

int32_t ButtonControl::press() {
  return QELbase::noThrow(int32_t(-1), [&] {
    const PrimParam<int> one(1);
    return setValueIfEnabled(&one);
  });
}

void BitmapButtonControl::setBitmap(uint32_t resource) {
  QELcontrols::WindowPort& port = QELcontrols::windowPort();
  // Freed and cleared before the load, so resource 0 or a failed load leaves null, not a stale
  // handle.
  if (m_bitmap) port.freeBitmap(m_bitmap);
  m_bitmap = nullptr;
  if (resource == 0) return;
  m_bitmap = port.loadBitmap(int32_t(resource));
  if (m_bitmap && getWindow())
    port.sendMessage(getWindow(), QELcontrols::kBmSetImage, 0, LParam(reinterpret_cast<intptr_t>(m_bitmap)));
}
