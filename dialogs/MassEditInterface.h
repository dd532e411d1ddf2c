// The host's handle on the mass-edit dialog (interface code 16): a list of
// the host's instances (kept, not owned), the host's units, and a modal run
// of the dialog over them inside the host's call.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "controls/Units.h"
#include "qel/MassEditInterface.h"

class Instance;
class QELapiInternal;

namespace QELdialogs {

class UnitsDialog;

// Hosts destroy the interface through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class MassEditInterface final : public QELapi::MassEditInterface, public QELbase::Allocated {
 public:
  static constexpr uint32_t kModeMassEdit = 0;
  static constexpr uint32_t kModeMassSelection = 1;
  // The answer of a run that made or showed no dialog.
  static constexpr int32_t kNoDialog = -1;

  MassEditInterface() = default;
  MassEditInterface(const MassEditInterface&) = delete;
  MassEditInterface& operator=(const MassEditInterface&) = delete;
  ~MassEditInterface();

  void destroy(uint32_t flags) override;
  // Mode 0 the mass edit, mode 1 the mass selection over the first
  // instance (bits 16 and 17 choose its first selection); every other mode,
  // and mode 1 without an instance or API object, answers kNoDialog
  // without showing anything.
  int32_t run(void* parent, uint32_t mode) override;
  int32_t reserved1() override { return 0; }
  void addInstance(QELapi::Instance* instance) override;
  void removeInstance(QELapi::Instance* instance) override;
  void clearInstances() override { m_instances.clear(); }
  int32_t setUnits(int32_t index, double factor, const QELapi::TextRef* name) override;
  int32_t setOption1(uint32_t value) override { return setOption(0, value); }
  int32_t setOption2(uint32_t value) override { return setOption(1, value); }
  int32_t setOption3(uint32_t value) override { return setOption(2, value); }
  int32_t setOption4(uint32_t value) override { return setOption(3, value); }

  virtual void setApi(QELapiInternal* api) { m_api = api; }

  const Units& units() const { return m_units; }
  int32_t instanceCount() const { return int32_t(m_instances.size()); }
  uint32_t option(int32_t index) const { return m_options[index]; }
  // The dialog of the current run, null outside run.
  UnitsDialog* dialog() const { return m_dialog; }

 private:
  int32_t setOption(int32_t index, uint32_t value) {
    m_options[index] = value;
    return 0;
  }
  QELbase::Vector<Instance*> ownInstances() const;
  int32_t runMassEdit(void* parent);
  int32_t runMassSelection(void* parent, uint32_t mode);
  // Runs the dialog as this run's, then deletes it.
  int32_t runDialog(UnitsDialog* dialog, void* parent);

  UnitsDialog* m_dialog = nullptr;
  Units m_units;
  QELbase::Vector<QELapi::Instance*> m_instances;
  uint32_t m_options[4] = {0, 0, 0, 0};
  QELapiInternal* m_api = nullptr;
};

#pragma GCC diagnostic pop

// The maker that the API object asks for interface code 16.
void registerMassEditInterface();

}  // namespace QELdialogs
