/*
 * Keeps the dialog's own units, replaced whole by setUnits or one entry at a time by setUnit.
 */
#include "dialogs/UnitsDialog.h"

namespace QELdialogs {

UnitsDialog::UnitsDialog(const Units* units) {
  // Null leaves the units default-constructed. During construction this call cannot reach an
  // override in a derived dialog.
  if (units) setUnits(*units);
}

void UnitsDialog::setUnits(const Units& other) { m_units.copyFrom(other); }

const Units& UnitsDialog::getUnits() const { return m_units; }

void UnitsDialog::setApi(QELapiInternal* api) { m_api = api; }

void UnitsDialog::setUnit(int32_t index, double factor, TLabelArg name) { m_units.set(index, factor, name); }

}  // namespace QELdialogs
