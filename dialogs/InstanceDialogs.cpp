/*
 * Makes the selection dialog and the parameters window for the content model, behind the
 * InstanceWindow interface.
 */
#include "dialogs/InstanceDialogs.h"

#include "dialogs/SelectionDialog.h"

namespace QELdialogs {

// The destructor is private, so destroy is how a holder of the interface ends the window; nothing
// may use the pointer afterwards.
void ParametersFace::destroy() {
  m_window.hide();
  delete this;
}

void ParametersFace::createChild(void* parent) {
  m_window.create(static_cast<HWND>(parent), nullptr, QELwin::kModeChild);
  m_window.show(SW_SHOW);
}

QELcontent::InstanceWindow* InstanceDialogs::makeSelectionDialog(const Units& units, uint32_t style) {
  return QELdialogs::makeSelectionDialog(units, style);
}

QELcontent::InstanceWindow* InstanceDialogs::makeParametersWindow(const Units& units) {
  return QELbase::noThrow(static_cast<QELcontent::InstanceWindow*>(nullptr),
                          [&]() -> QELcontent::InstanceWindow* { return QEL_NEW ParametersFace(units); });
}

InstanceDialogs& InstanceDialogs::implementation() {
  static InstanceDialogs dialogs;
  return dialogs;
}

}  // namespace QELdialogs
