/*
 * Fills a modal dialog with a checkable content tree and, on Accept, plays the checked contents
 * into the dialog's instance. WM_INITDIALOG builds the tree and preselects from the mode bits.
 * Accept takes a snapshot of the checked identifiers, switches through them and closes with 1,
 * while Cancel closes with 0 and switches nothing. The tree must exist before Accept can act, and
 * it stays until WM_DESTROY drops it.
 */
#include "dialogs/MassSelectionDialog.h"

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "content/Instance.h"
#include "dialogs/ItemTexts.h"
#include "dialogs/SelectionWindow2Tree.h"
#include "qel/ClientInstance.h"

namespace QELdialogs {

namespace {

constexpr ItemText kTexts[] = {{0, "Title"},
                               {SelectionDialog::kConfigureId, "Configure Content"},
                               {SelectionDialog::kAboutId, "About"},
                               {SelectionDialog::kHelpId, "Help"},
                               {MassSelectionDialog::kAcceptId, "Accept"},
                               {IDCANCEL, "Cancel"}};

// The checked contents as copies: the table's own identifiers may go when
// a switch or the host's answer to it changes the table.
QELbase::Vector<QELbase::IdString> checkedContent(SelectionWindow2Tree& tree) {
  QELbase::Vector<QELbase::IdString> ids;
  int32_t count = 0;
  const QELapi::ID** checked = tree.collectCheckedContent(&count);
  ids.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) ids.emplace_back(checked[i]->bytes(), checked[i]->length());
  // The copies are complete by now, so only ids is needed once the tree's array has been released.
  QELbase::release(const_cast<QELapi::ID**>(checked));
  return ids;
}

}  // namespace

MassSelectionDialog::MassSelectionDialog(uint32_t mode) : SelectionDialog(nullptr, 0), m_massMode(mode) {}

MassSelectionDialog::~MassSelectionDialog() { closeSelection(0); }

void MassSelectionDialog::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

void MassSelectionDialog::initialise() {
  translateItems(*this, "API Mass Selection", kTexts);
  QELapiInternal* api = getApi();
  // Without the API the dialog still appears with its translated texts, but no tree is built.
  if (!api) return;
  QELcls::ContentClient* client = api->getContentClient(true);
  auto* tree = QEL_NEW SelectionWindow2Tree(api->getClientRoot(), api->getContentTable(),
                                            client ? client->getProjectTable() : nullptr, nullptr, false, true, false,
                                            false);
  adoptSelectionWindow(tree);
  // The first selection is set on the tree object before its window is created and shown.
  applyFirstSelection(*tree);
  tree->createChild(getHwnd(), false, nullptr);
  tree->placeBetween(kTreeAreaId, 0, 0, 0, 0, 0, 0, 0, 0);
  tree->show(SW_SHOW);
}

void MassSelectionDialog::applyFirstSelection(SelectionWindow2& tree) {
  // This bit is tested first, so it wins when both mode bits are set. With neither bit, the
  // instance's current content is selected.
  if (m_massMode & kNoPreselection) return;
  if (m_massMode & kFromLastSelection) {
    SelectionWindow2::applyLastSelection(&tree);
    return;
  }
  selectInstanceContent(tree);
}

void MassSelectionDialog::switchCheckedContent() {
  auto* tree = dynamic_cast<SelectionWindow2Tree*>(getSelectionWindow());
  Instance* instance = getInstance();
  if (!tree || !instance) return;
  for (const QELbase::IdString& id : checkedContent(*tree)) {
    QELapi::ParamList* opened = nullptr;
    instance->switchContent(id, &opened);
    if (QELapi::ClientInstance* client = instance->getClientInstance()) client->parametersChanged(true, nullptr, 0);
    // A content list opened by the switch is closed only after the client has heard of the change,
    // and before the next content is switched.
    if (opened) instance->closeContentList(false);
  }
}

INT_PTR MassSelectionDialog::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise();
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        closeSelection(0);
        return TRUE;
      }
      if (LOWORD(wParam) == kAcceptId && HIWORD(wParam) == BN_CLICKED) {
        // The switches come before closeSelection because they still read the check marks from the
        // tree.
        switchCheckedContent();
        closeSelection(1);
        return TRUE;
      }
      SelectionDialog::handleMessage(dialog, message, wParam, lParam);
      return 0;
    case WM_DESTROY:
      dropWindow();
      return 0;
    default:
      return 0;
  }
}

}  // namespace QELdialogs
