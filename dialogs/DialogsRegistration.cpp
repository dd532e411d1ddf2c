/*
 * Gives the layers below the dialogs their implementations, so that they can open windows without
 * depending on this code. The registered objects are handed over by address and must outlive every
 * use.
 */
#include "dialogs/DialogsRegistration.h"

#include "api/ClientInterfaceMaker.h"
#include "dialogs/ClientInterface.h"
#include "dialogs/ConnectionDialogs.h"
#include "dialogs/InstanceDialogs.h"
#include "dialogs/MassEditInterface.h"
#include "dialogs/ParameterControlDialogs.h"
#include "dialogs/SelectionInterface.h"
#include "dialogs/SelectionStartup.h"

namespace QELdialogs {

void registerDialogs() {
  QELcontent::InstanceWindows::registerImplementation(&InstanceDialogs::implementation());
  QELcontrols::setControlDialogs(&ParameterControlDialogs::implementation());
  registerMassEditInterface();
  DialogsStartup::registerImplementation(&SelectionStartup::instance());
  SelectionInterfaceMaker::registerImplementation(&SelectionInterface::maker());
  // One object serves both interfaces; each call converts its address to the base class that
  // interface expects.
  ConnectionWindows::registerImplementation(&ConnectionDialogs::instance());
  ApiDialogs::registerImplementation(&ConnectionDialogs::instance());
  ClientInterfaceMaker::registerImplementation(&ClientInterface::maker());
}

}  // namespace QELdialogs
