#include "base/Semaphore.h"

#include <chrono>

#include "base/Exit.h"

Semaphore::Semaphore(uint32_t initialCount) : m_count(initialCount), m_initialCount(initialCount) {
  if (initialCount > kMaximum) {
    QELbase::exit(QELbase::kFatalExitCode, "Semaphore::Semaphore:  initial count %u above the maximum %u",
                  initialCount, kMaximum);
  }
}

Semaphore::Semaphore(const Semaphore& other) : Semaphore(other.m_initialCount) {}

void Semaphore::release(int32_t n) {
  if (n < 1) return;
  {
    std::lock_guard lock(m_mutex);
    if (uint32_t(n) <= kMaximum - m_count) {
      m_count += uint32_t(n);
      // Notified under the lock: a waiter may destroy the semaphore as soon
      // as it has its count, and must not find a notify still in progress.
      if (n == 1) {
        m_available.notify_one();
      } else {
        m_available.notify_all();
      }
      return;
    }
  }
  QELbase::exit(QELbase::kFatalExitCode, "Semaphore::release:  count above the maximum %u", kMaximum);
}

bool Semaphore::wait(int32_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  auto available = [this] { return m_count > 0; };
  if (timeoutMs < 0) {
    m_available.wait(lock, available);
  } else if (!m_available.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) {
    return false;
  }
  --m_count;
  return true;
}
