// The API object's side of its dialogs: the selection dialogs it refreshes
// and the content-update window of control code 7.
#include "api/ApiDialogs.h"
#include "api/QELapiInternal.h"

void QELapiInternal::registerSelectionDialog(RefreshableDialog* dialog) {
  QELbase::noThrow([&] { m_selectionDialogs.add(dialog); });
}

void QELapiInternal::unregisterSelectionDialog(RefreshableDialog* dialog) {
  m_selectionDialogs.remove(dialog);
}

void QELapiInternal::refreshSelectionDialogs() {
  QELbase::noThrow([&] { m_selectionDialogs.refreshAll(); });
}

void QELapiInternal::showUpdateContentWindow(void* parent) {
  QELbase::noThrow([&] {
    QELcls::ContentClient* client = getContentClient(true);
    ApiDialogs* dialogs = ApiDialogs::implementation();
    if (client && dialogs) dialogs->runUpdateContentWindow(*this, *client, parent);
  });
}
