#include "dialogs/DialogsRegistration.h"

namespace QELdialogs {

void registerDialogs() {}

}  // namespace QELdialogs
