// Ordered locks. An object derived from Synch has a lock order instead of a
// mutex of its own: every object of one order locks the same recursive
// monitor of a process-wide table. A thread may take a higher order while it
// holds a lower one, never a lower one while it holds a higher one; a breach
// ends the process.
//
// Orders in use: 6 instances, shared streams, translation tables, ini files;
// 10 the error log; 12 conversions between UTC and local time.
#pragma once

#include <cstdint>

class Monitor;

namespace QELbase {

class Synch {
 public:
  static constexpr int32_t kNoLock = -1;
  static constexpr int32_t kDefaultTableSize = 13;

  // Makes the default table first when no table is current.
  explicit Synch(int32_t order);
  Synch(const Synch&) = default;
  Synch& operator=(const Synch&) = default;
  virtual ~Synch() = default;

  int32_t lockOrderOf() const { return m_order; }
  int32_t lock(int32_t n = 1) const { return lockOrder(m_order, n); }
  int32_t unlock(int32_t n = 1) const { return unlockOrder(m_order, n); }

  // Takes the order's monitor n levels and returns n; n below 1 or kNoLock:
  // nothing, 0. Taking an order below one that the thread holds, or an
  // order outside the table, ends the process.
  static int32_t lockOrder(int32_t order, int32_t n = 1);
  // Gives back n levels (negative: all); kNoLock or n of 0: nothing, 0.
  static int32_t unlockOrder(int32_t order, int32_t n = 1);
  static bool isLockedByMe(int32_t order);
  // Monitor::signal / Monitor::broadcast on the order's monitor; the caller holds it.
  static void signal(int32_t order, int32_t condition);
  static void broadcast(int32_t order, int32_t condition);

  // A table of another library becomes current with its count; null makes
  // the default table current. Only while no other thread takes a lock.
  static void setMonitorTable(Monitor* table, int32_t count);
  // The current table and its count (making the default table first).
  static int32_t monitorTable(Monitor** table, int32_t* count);
  // True makes the default table (kept when it exists already) and makes it
  // current; false (the library's shut-down) first waits, bounded, until no
  // thread of the library is left, then deletes it, and when it was current
  // no table is current.
  static void initMonitors(bool create);
  // Gives back every level of every order that the calling thread holds;
  // for a thread that ends in the middle of its work.
  static void releaseAllHeld();

 protected:
  int32_t m_order;
};

// Holds levels of a lock order for a scope, so that unwinding gives them back.
class SynchGuard {
 public:
  explicit SynchGuard(int32_t order, int32_t n = 1) : m_order(order), m_levels(Synch::lockOrder(order, n)) {}
  explicit SynchGuard(const Synch& object, int32_t n = 1) : SynchGuard(object.lockOrderOf(), n) {}
  ~SynchGuard() { Synch::unlockOrder(m_order, m_levels); }
  SynchGuard(const SynchGuard&) = delete;
  SynchGuard& operator=(const SynchGuard&) = delete;

 private:
  int32_t m_order;
  int32_t m_levels;
};

}  // namespace QELbase
