// Counting semaphore over the standard library's mutex and condition
// variable, with the Windows semaphore's limits: counts from 0 to 65535.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/Allocation.h"

class Semaphore : public QELbase::Allocated {
 public:
  static constexpr uint32_t kMaximum = 65535;

  // An initial count above the maximum cannot be made: it ends the process.
  explicit Semaphore(uint32_t initialCount = 0);
  // A new semaphore with the source's initial count (not its current one).
  Semaphore(const Semaphore& other);
  Semaphore& operator=(const Semaphore&) = delete;
  virtual ~Semaphore() = default;

  // Raises the count by n; n below 1 does nothing. A count that would pass
  // the maximum ends the process.
  void release(int32_t n = 1);
  // Takes one count; a negative time-out waits without limit. False on time-out.
  bool wait(int32_t timeoutMs = -1);

  uint32_t initialCount() const { return m_initialCount; }

 private:
  std::mutex m_mutex;
  std::condition_variable m_available;
  uint32_t m_count;
  uint32_t m_initialCount;
};
