// SelectionDialogTable: the open selection dialogs of one API object, which
// it refreshes when the contents they show may have changed. The dialogs
// sit above this layer: a selection dialog is seen here only through
// RefreshableDialog. The table never owns a dialog; each dialog leaves it
// before it goes.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/Allocation.h"

class RefreshableDialog {
 public:
  // Shows the contents anew; may add or remove dialogs of the table.
  virtual void refresh() = 0;

 protected:
  RefreshableDialog() = default;
  RefreshableDialog(const RefreshableDialog&) = default;
  RefreshableDialog& operator=(const RefreshableDialog&) = default;
  ~RefreshableDialog() = default;
};

class SelectionDialogTable {
 public:
  // Each dialog is held once; null is ignored. add throws std::bad_alloc.
  void add(RefreshableDialog* dialog);
  void remove(RefreshableDialog* dialog);
  bool contains(RefreshableDialog* dialog) const;
  int32_t count() const;
  // Refreshes every dialog in the order they were added. A dialog that a
  // refresh removed is not refreshed after it; one that a refresh added
  // waits for the next round. No lock is held while a dialog refreshes.
  void refreshAll();

 private:
  mutable std::mutex m_mutex;
  QELbase::Vector<RefreshableDialog*> m_dialogs;
};
