#include "dialogs/DialogsRegistration.h"

#include "dialogs/SelectionStartup.h"

namespace QELdialogs {

void registerDialogs() {
  DialogsStartup::registerImplementation(&SelectionStartup::instance());
}

}  // namespace QELdialogs
