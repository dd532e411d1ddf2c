/*
 * Holds the process-wide services that the controls use. Two atomic pointers carry the installed
 * dialogs and item lists, and a mutex guards a table that maps a client to its mass-edit
 * interface. The table stores plain pointers and owns nothing, so a client must be unregistered
 * before it goes away.
 */
#include "controls/ControlServices.h"

#include <atomic>
#include <mutex>

#include "base/Allocation.h"

namespace QELcontrols {
namespace {

std::atomic<ControlDialogs*> g_dialogs{nullptr};
std::atomic<ItemLists*> g_lists{nullptr};

struct MassEditRow {
  const QELapi::ClientInstance* client;
  MassEditClient* massEdit;
};

std::mutex& massEditLock() {
  static std::mutex lock;
  return lock;
}

QELbase::Vector<MassEditRow>& massEditRows() {
  static QELbase::Vector<MassEditRow> rows;
  return rows;
}

}  // namespace

void setControlDialogs(ControlDialogs* dialogs) { g_dialogs.store(dialogs); }
ControlDialogs* controlDialogs() { return g_dialogs.load(); }
void setItemLists(ItemLists* lists) { g_lists.store(lists); }
ItemLists* itemLists() { return g_lists.load(); }

// Keeps at most one row per client: adding a known client replaces its interface, and removing an
// unknown one does nothing.
void registerMassEditClient(QELapi::ClientInstance* client, MassEditClient* massEdit, bool add) {
  const std::lock_guard<std::mutex> guard(massEditLock());
  auto& rows = massEditRows();
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (it->client != client) continue;
    if (add) {
      it->massEdit = massEdit;
    } else {
      rows.erase(it);
    }
    return;
  }
  if (add) rows.push_back(MassEditRow{client, massEdit});
}

MassEditClient* massEditClientFor(const QELapi::ClientInstance* client) {
  if (!client) return nullptr;
  // The lock covers the search only, not the use of the returned pointer.
  const std::lock_guard<std::mutex> guard(massEditLock());
  for (const MassEditRow& row : massEditRows()) {
    if (row.client == client) return row.massEdit;
  }
  return nullptr;
}

}  // namespace QELcontrols
