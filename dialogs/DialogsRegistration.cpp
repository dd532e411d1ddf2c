#include "dialogs/DialogsRegistration.h"

#include "dialogs/SelectionInterface.h"
#include "dialogs/SelectionStartup.h"

namespace QELdialogs {

void registerDialogs() {
  DialogsStartup::registerImplementation(&SelectionStartup::instance());
  SelectionInterfaceMaker::registerImplementation(&SelectionInterface::maker());
}

}  // namespace QELdialogs
