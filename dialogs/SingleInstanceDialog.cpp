/*
 * Stores whatever instance pointer it is given, null included, releasing nothing.
 */
#include "dialogs/SingleInstanceDialog.h"

namespace QELdialogs {

int32_t SingleInstanceDialog::setInstance(Instance* instance) {
  m_instance = instance;
  return 0;
}

}  // namespace QELdialogs
