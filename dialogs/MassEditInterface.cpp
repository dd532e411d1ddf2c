/*
 * Keeps the host's instances and units between calls and runs a modal dialog over them inside the
 * host's call. run picks the dialog by mode, ownInstances reduces the list to usable instances,
 * and runDialog shows the dialog and deletes it. While it is open m_dialog points to it, which
 * both blocks a nested run and lets setUnits reach it. Work that may throw is wrapped in noThrow,
 * so that the host gets a plain result.
 */
#include "dialogs/MassEditInterface.h"

#include <algorithm>

#include "api/MassEditInterfaceMaker.h"
#include "api/QELapiInternal.h"
#include "content/Instance.h"
#include "dialogs/MassEditDialog.h"
#include "dialogs/MassSelectionDialog.h"

namespace QELdialogs {

MassEditInterface::~MassEditInterface() { delete m_dialog; }

void MassEditInterface::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void MassEditInterface::addInstance(QELapi::Instance* instance) {
  // A failed insertion is not reported, since the method has no result.
  QELbase::noThrow([&] { m_instances.push_back(instance); });
}

// Removes every occurrence, as addInstance does not look for duplicates; an unknown pointer
// changes nothing.
void MassEditInterface::removeInstance(QELapi::Instance* instance) { std::erase(m_instances, instance); }

int32_t MassEditInterface::setUnits(int32_t index, double factor, const QELapi::TextRef* name) {
  return QELbase::noThrow(-1, [&] {
    const TLabelArg text = name ? TLabelArg(*name) : TLabelArg();
    const int32_t result = m_units.set(index, factor, text);
    // A dialog that is already open gets the unit as well, but only after the stored units
    // accepted it.
    if (result == 0 && m_dialog) m_dialog->setUnit(index, factor, text);
    return result;
  });
}

int32_t MassEditInterface::run(void* parent, uint32_t mode) {
  // One run at a time: a host that calls run again from inside a run gets nothing.
  if (m_dialog) return kNoDialog;
  // The low 16 bits choose the dialog. For 0x00010001 that is mode 1, and the full value goes on
  // to the selection dialog, which reads bit 16.
  switch (mode & 0xFFFF) {
    case kModeMassEdit:
      return QELbase::noThrow(kNoDialog, [&] { return runMassEdit(parent); });
    case kModeMassSelection:
      return QELbase::noThrow(kNoDialog, [&] { return runMassSelection(parent, mode); });
    default:
      return kNoDialog;
  }
}

QELbase::Vector<Instance*> MassEditInterface::ownInstances() const {
  // Only the library's own live instances: a pointer the host destroyed
  // since it added it, or one of its own making, is left out.
  QELbase::Vector<Instance*> instances;
  instances.reserve(m_instances.size());
  for (QELapi::Instance* instance : m_instances) {
    if (Instance* own = Instance::fromHost(instance)) instances.push_back(own);
  }
  // m_instances itself is not pruned, so the test is repeated for every run.
  return instances;
}

int32_t MassEditInterface::runMassEdit(void* parent) {
  QELbase::Vector<Instance*> instances = ownInstances();
  // The local array outlives the dialog, because runDialog returns only after deleting it. An
  // empty list still opens the dialog, with no rows.
  return runDialog(QEL_NEW MassEditDialog(&m_units, instances.data(), int32_t(instances.size())), parent);
}

int32_t MassEditInterface::runMassSelection(void* parent, uint32_t mode) {
  // The dialog switches one instance and reads the API object's content.
  const QELbase::Vector<Instance*> instances = ownInstances();
  if (instances.empty() || !m_api) return kNoDialog;
  auto* dialog = QEL_NEW MassSelectionDialog(mode);
  dialog->setInstance(instances.front());
  return runDialog(dialog, parent);
}

int32_t MassEditInterface::runDialog(UnitsDialog* dialog, void* parent) {
  dialog->setApi(m_api);
  m_dialog = dialog;
  const INT_PTR result = dialog->runModal(static_cast<HWND>(parent), nullptr);
  // Cleared before the delete, so m_dialog does not point to a deleted dialog.
  m_dialog = nullptr;
  delete dialog;
  return int32_t(result);
}

namespace {

class Maker final : public MassEditInterfaceMaker {
 public:
  QELapi::BaseObject* makeMassEditInterface(QELapiInternal& api) override {
    return QELbase::noThrow<QELapi::BaseObject*>(nullptr, [&] {
      auto* made = QEL_NEW MassEditInterface();
      made->setApi(&api);
      // The host owns the result and ends it through destroy.
      return static_cast<QELapi::MassEditInterface*>(made);
    });
  }
};

}  // namespace

void registerMassEditInterface() {
  // Static because the registration keeps its address beyond this call.
  static Maker maker;
  MassEditInterfaceMaker::registerImplementation(&maker);
}

}  // namespace QELdialogs
