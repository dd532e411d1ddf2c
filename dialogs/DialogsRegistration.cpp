#include "dialogs/DialogsRegistration.h"

#include "dialogs/InstanceDialogs.h"

namespace QELdialogs {

void registerDialogs() {
  QELcontent::InstanceWindows::registerImplementation(&InstanceDialogs::implementation());
}

}  // namespace QELdialogs
