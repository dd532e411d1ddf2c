#include "base/Monitor.h"

#include "base/Platform.h"

Monitor::Monitor(int32_t conditionCount) {
  if (conditionCount > 0) growConditions(conditionCount - 1);
}

Monitor::Monitor(const Monitor& other) : Monitor(other.conditionCount()) {}

uint32_t Monitor::callingThread() { return uint32_t(QELbase::platform::currentThreadId()); }

Monitor::~Monitor() {
  enter(1);
  bool waited = false;
  for (int32_t count : m_waiters) waited = waited || count > 0;
  if (!waited) deleteConditions(0);
  leave(1);
}

bool Monitor::wait(int32_t condition, int32_t timeoutMs) {
  if (condition < 0 || !isOwnedByMe()) return false;
  growConditions(condition);
  const size_t i = size_t(condition);
  const int32_t levels = m_recursion;
  if (++m_waiters[i] <= 0) {
    // A remembered signal: still give other threads their turn at the lock.
    leave(-1);
    enter(levels);
    return true;
  }
  // A positive waiter count keeps this semaphore alive while the lock is
  // given up, even when the arrays grow meanwhile.
  Semaphore* semaphore = m_conditions[i];
  leave(-1);
  bool signalled = semaphore->wait(timeoutMs);
  enter(levels);
  if (signalled) return true;
  // A signal may have come between the time-out and taking the lock back:
  // the signaller then counted this waiter already and released the
  // semaphore for it. Take that count now, or it would wake a later wait
  // and the waiter count would also remember the same signal.
  if (i >= m_conditions.size() || m_conditions[i] != semaphore) return false;
  if (semaphore->wait(0)) return true;
  --m_waiters[i];
  return false;
}

void Monitor::signal(int32_t condition) {
  if (condition < 0 || !isOwnedByMe()) return;
  growConditions(condition);
  const size_t i = size_t(condition);
  if (--m_waiters[i] >= 0) m_conditions[i]->release(1);
}

void Monitor::broadcast(int32_t condition) {
  if (condition < -1 || !isOwnedByMe()) return;
  size_t first = 0;
  size_t end = m_conditions.size();
  if (condition >= 0) {
    if (size_t(condition) >= end) return;
    first = size_t(condition);
    end = first + 1;
  }
  for (size_t i = first; i < end; ++i) {
    if (m_waiters[i] > 0) m_conditions[i]->release(m_waiters[i]);
    m_waiters[i] = 0;
  }
}

void Monitor::setConditionCount(int32_t n) {
  MonitorGuard guard(*this);
  if (n < 1) {
    deleteConditions(0);
  } else if (size_t(n) < m_conditions.size()) {
    deleteConditions(size_t(n));
  } else {
    growConditions(n - 1);
  }
}

void Monitor::growConditions(int32_t condition) {
  const size_t wanted = size_t(condition) + 1;
  if (wanted <= m_conditions.size()) return;
  m_conditions.reserve(wanted);
  m_waiters.reserve(wanted);
  while (m_conditions.size() < wanted) {
    m_conditions.push_back(QEL_NEW Semaphore(0));
    m_waiters.push_back(0);
  }
}

void Monitor::deleteConditions(size_t from) {
  for (size_t i = from; i < m_conditions.size(); ++i) delete m_conditions[i];
  m_conditions.resize(from);
  m_waiters.resize(from);
}
