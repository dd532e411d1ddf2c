#include "dialogs/DialogsRegistration.h"

#include "api/ClientInterfaceMaker.h"
#include "dialogs/ClientInterface.h"
#include "dialogs/ConnectionDialogs.h"

namespace QELdialogs {

void registerDialogs() {
  ConnectionWindows::registerImplementation(&ConnectionDialogs::instance());
  ApiDialogs::registerImplementation(&ConnectionDialogs::instance());
  ClientInterfaceMaker::registerImplementation(&ClientInterface::maker());
}

}  // namespace QELdialogs
