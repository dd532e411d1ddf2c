#include "base/Synch.h"

#include <atomic>
#include <mutex>

#include "base/Exit.h"
#include "base/Monitor.h"
#include "base/SystemThread.h"
#include "base/UserMessage.h"

namespace QELbase {

namespace {

// Serialises making and replacing tables; locking itself reads the two
// atomics only.
std::mutex gTableMutex;
std::atomic<Monitor*> gCurrent{nullptr};
std::atomic<int32_t> gCount{0};
Monitor* gDefault = nullptr;

// Caller holds gTableMutex.
void makeDefaultCurrent() {
  if (!gDefault) gDefault = QEL_NEW Monitor[Synch::kDefaultTableSize];
  gCount.store(Synch::kDefaultTableSize, std::memory_order_relaxed);
  gCurrent.store(gDefault, std::memory_order_release);
}

struct Table {
  Monitor* monitors;
  int32_t count;
};

[[gnu::noinline]] Table makeCurrentTable() {
  std::lock_guard lock(gTableMutex);
  if (!gCurrent.load(std::memory_order_acquire)) makeDefaultCurrent();
  return {gCurrent.load(std::memory_order_acquire), gCount.load(std::memory_order_relaxed)};
}

// Asked on every lock: the table exists but at the first lock and after a
// shut-down, so making it stays out of line.
inline Table currentTable() {
  Monitor* monitors = gCurrent.load(std::memory_order_acquire);
  if (!monitors) return makeCurrentTable();
  return {monitors, gCount.load(std::memory_order_relaxed)};
}

// The order's monitor, or null for an order outside the table.
Monitor* monitorOf(int32_t order) {
  const Table table = currentTable();
  return order >= 0 && order < table.count ? &table.monitors[order] : nullptr;
}

[[noreturn]] void orderBreach(int32_t order, int32_t held) {
  if (UserMessageCallback* callback = userMessageCallback.load(std::memory_order_acquire)) {
    const QELapi::TextRef caption("QELapi Error");
    const QELapi::TextRef text("QELbase Synchronization Error");
    callback->message(kMessageLockError, false, &caption, &text);
  }
  exit(kFatalExitCode, "QELbase Synchronization Error  order==%d m==%d", order, held);
}

}  // namespace

Synch::Synch(int32_t order) : m_order(order) { currentTable(); }

int32_t Synch::lockOrder(int32_t order, int32_t n) {
  if (n < 1 || order == kNoLock) return 0;
  const Table table = currentTable();
  if (order < 0 || order >= table.count) {
    exit(kFatalExitCode, "QELbase Synchronization Error  order==%d count==%d", order, table.count);
  }
  Monitor& monitor = table.monitors[order];
  // One id for the check and the entry: the owner field is the only record
  // of what a thread holds, also for monitors of a table that another
  // library enters itself.
  const uint32_t me = Monitor::callingThread();
  if (!monitor.isOwnedBy(me)) {
    for (int32_t m = order + 1; m < table.count; ++m) {
      if (table.monitors[m].isOwnedBy(me)) orderBreach(order, m);
    }
  }
  return monitor.enterAs(me, n);
}

int32_t Synch::unlockOrder(int32_t order, int32_t n) {
  if (n == 0 || order == kNoLock) return 0;
  Monitor* monitor = monitorOf(order);
  return monitor ? monitor->leaveAs(Monitor::callingThread(), n) : 0;
}

bool Synch::isLockedByMe(int32_t order) {
  Monitor* monitor = monitorOf(order);
  return monitor && monitor->isOwnedByMe();
}

void Synch::signal(int32_t order, int32_t condition) {
  if (Monitor* monitor = monitorOf(order)) monitor->signal(condition);
}

void Synch::broadcast(int32_t order, int32_t condition) {
  if (Monitor* monitor = monitorOf(order)) monitor->broadcast(condition);
}

void Synch::setMonitorTable(Monitor* table, int32_t count) {
  std::lock_guard lock(gTableMutex);
  if (!table) {
    makeDefaultCurrent();
    return;
  }
  gCount.store(count, std::memory_order_relaxed);
  gCurrent.store(table, std::memory_order_release);
}

int32_t Synch::monitorTable(Monitor** table, int32_t* count) {
  const Table current = currentTable();
  if (table) *table = current.monitors;
  if (count) *count = current.count;
  return current.count;
}

void Synch::initMonitors(bool create) {
  // The library's threads lock these monitors: none may outlive them.
  if (!create) SystemThread::waitForAll(SystemThread::kTearDownWaitMs);
  std::lock_guard lock(gTableMutex);
  if (create) {
    makeDefaultCurrent();
    return;
  }
  if (gCurrent.load(std::memory_order_acquire) == gDefault) {
    gCurrent.store(nullptr, std::memory_order_release);
    gCount.store(0, std::memory_order_relaxed);
  }
  delete[] gDefault;
  gDefault = nullptr;
}

void Synch::releaseAllHeld() {
  const Table table = currentTable();
  for (int32_t order = 0; order < table.count; ++order) table.monitors[order].leave(-1);
}

}  // namespace QELbase
