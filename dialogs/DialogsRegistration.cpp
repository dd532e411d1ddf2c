#include "dialogs/DialogsRegistration.h"

#include "dialogs/InstanceDialogs.h"
#include "dialogs/MassEditInterface.h"
#include "dialogs/ParameterControlDialogs.h"

namespace QELdialogs {

void registerDialogs() {
  QELcontent::InstanceWindows::registerImplementation(&InstanceDialogs::implementation());
  QELcontrols::setControlDialogs(&ParameterControlDialogs::implementation());
  registerMassEditInterface();
}

}  // namespace QELdialogs
