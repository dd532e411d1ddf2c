#include "dialogs/DialogsRegistration.h"

#include "dialogs/MassEditInterface.h"

namespace QELdialogs {

void registerDialogs() { registerMassEditInterface(); }

}  // namespace QELdialogs
