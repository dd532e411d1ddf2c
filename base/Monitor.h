// Recursive monitor with numbered condition variables. The lock is a mutex
// owned by a thread id (only the owner leaves, so only the thread that
// locked it unlocks it); every condition is a counting semaphore
// with a waiter count, so that a signal given while nobody waits is
// remembered for the next wait on that condition.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/Allocation.h"
#include "base/Semaphore.h"

class Monitor : public QELbase::Allocated {
 public:
  explicit Monitor(int32_t conditionCount = 0);
  // A monitor of its own, with as many new conditions as the source has.
  Monitor(const Monitor& other);
  Monitor& operator=(const Monitor&) = delete;
  // Takes the monitor first. Conditions on which threads still wait are left
  // in place, since those threads will touch them again.
  virtual ~Monitor();

  // Takes n levels (n below 1: none, result 0); waits without limit while
  // another thread owns the monitor. Returns n.
  int32_t enter(int32_t n = 1) { return n < 1 ? 0 : enterAs(callingThread(), n); }
  // Gives back n levels; a negative n or one above the levels held gives
  // back all. Only the owner can leave: others get 0. Returns the levels.
  int32_t leave(int32_t n = 1) { return n == 0 ? 0 : leaveAs(callingThread(), n); }
  // enter and leave for a caller that holds the calling thread's id
  // (callingThread) already: ordered locks ask for it once per lock, not
  // once per step. enterAs needs n of 1 or more.
  int32_t enterAs(uint32_t me, int32_t n) {
    if (owner() != me) {
      m_lock.lock();
      m_owner.store(me, std::memory_order_release);
      m_recursion = 0;
    }
    m_recursion += n;
    return n;
  }
  int32_t leaveAs(uint32_t me, int32_t n) {
    if (n == 0 || !isOwnedBy(me)) return 0;
    if (n < 0 || n > m_recursion) n = m_recursion;
    m_recursion -= n;
    if (m_recursion == 0) {
      m_owner.store(0, std::memory_order_release);
      m_lock.unlock();
    }
    return n;
  }
  // The owner's thread id, 0 when free.
  uint32_t owner() const { return m_owner.load(std::memory_order_acquire); }
  bool isOwnedByMe() const { return isOwnedBy(callingThread()); }
  bool isOwnedBy(uint32_t thread) const { return owner() == thread; }
  // The id that owner() gives for the calling thread.
  static uint32_t callingThread();

  // Owner only. Gives up every level, waits for a signal on the condition (a
  // negative time-out: without limit), takes the levels back. True when
  // signalled, also by a signal remembered from before the wait.
  bool wait(int32_t condition, int32_t timeoutMs = -1);
  // Owner only: wakes one waiter, or is remembered when nobody waits.
  void signal(int32_t condition);
  // Owner only: wakes every waiter of the condition (-1: of every condition)
  // and forgets remembered signals.
  void broadcast(int32_t condition = -1);

  // Keeps the first n conditions with their counts and drops or adds the rest.
  void setConditionCount(int32_t n);
  int32_t conditionCount() const { return int32_t(m_conditions.size()); }

 private:
  void growConditions(int32_t condition);
  void deleteConditions(size_t from);

  std::atomic<uint32_t> m_owner{0};
  int32_t m_recursion = 0;
  std::mutex m_lock;
  // Both grow together; a waiter count above 0 counts the threads waiting on
  // the condition, one below 0 the signals given while nobody waited.
  QELbase::Vector<Semaphore*> m_conditions;
  QELbase::Vector<int32_t> m_waiters;
};

// Holds levels of a monitor for a scope, so that unwinding gives them back.
class MonitorGuard {
 public:
  explicit MonitorGuard(Monitor& monitor, int32_t n = 1) : m_monitor(monitor), m_levels(monitor.enter(n)) {}
  ~MonitorGuard() { m_monitor.leave(m_levels); }
  MonitorGuard(const MonitorGuard&) = delete;
  MonitorGuard& operator=(const MonitorGuard&) = delete;

 private:
  Monitor& m_monitor;
  int32_t m_levels;
};
