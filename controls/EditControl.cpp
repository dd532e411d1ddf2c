/*
 * Puts the predefined edit class on a dialog item and turns two dialog messages into actions:
 * initialisation installs the key procedure on the field, and focus changes are reported as
 * keyboard use.
 */
#include "controls/EditControl.h"

#include "controls/DialogItems.h"

uint8_t* EditControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::predefinedClass(0x0081, byteSize);
}

Control::LResult EditControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                            LParam lParam) {
  using namespace QELcontrols;
  if (message == kWmInitDialog) {
    WindowPort& port = windowPort();
    if (void* procedure = keyProcedure()) port.subclassEdit(port.dialogItem(dialogWindow, int32_t(getId())), procedure);
    return 1;
  }
  if (message == kWmCommand && (commandCode(wParam) == kEnSetFocus || commandCode(wParam) == kEnKillFocus)) {
    // True reports gained focus, false lost focus.
    sendKeyboardMessage(dialogWindow, commandCode(wParam) == kEnSetFocus);
    return 0;
  }
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}
