/*
 * Keeps plain dialog pointers in a vector, in the order they were added, with each access under
 * one mutex. A refresh round walks a snapshot and asks the live list again before each call.
 */
#include "api/SelectionDialogTable.h"

#include <algorithm>

void SelectionDialogTable::add(RefreshableDialog* dialog) {
  const std::lock_guard lock(m_mutex);
  if (dialog && std::find(m_dialogs.begin(), m_dialogs.end(), dialog) == m_dialogs.end())
    m_dialogs.push_back(dialog);
}

void SelectionDialogTable::remove(RefreshableDialog* dialog) {
  const std::lock_guard lock(m_mutex);
  const auto at = std::find(m_dialogs.begin(), m_dialogs.end(), dialog);
  if (at != m_dialogs.end()) m_dialogs.erase(at);
}

bool SelectionDialogTable::contains(RefreshableDialog* dialog) const {
  const std::lock_guard lock(m_mutex);
  return std::find(m_dialogs.begin(), m_dialogs.end(), dialog) != m_dialogs.end();
}

int32_t SelectionDialogTable::count() const {
  const std::lock_guard lock(m_mutex);
  return int32_t(m_dialogs.size());
}

void SelectionDialogTable::refreshAll() {
  QELbase::Vector<RefreshableDialog*> round;
  {
    const std::lock_guard lock(m_mutex);
    // Refreshing walks this copy because refresh() may call add or remove: these lock the same
    // non-recursive mutex and change the vector, which would invalidate a loop over it.
    round = m_dialogs;
  }
  // A dialog removed by an earlier refresh may be gone: ask the table first.
  for (RefreshableDialog* dialog : round)
    if (contains(dialog)) dialog->refresh();
}
