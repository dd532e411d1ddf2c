#include "dialogs/DialogsRegistration.h"

#include "dialogs/ConnectionDialogs.h"

namespace QELdialogs {

void registerDialogs() {
  ConnectionWindows::registerImplementation(&ConnectionDialogs::instance());
  ApiDialogs::registerImplementation(&ConnectionDialogs::instance());
}

}  // namespace QELdialogs
