#include "base/SystemThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/Allocation.h"
#include "base/ErrorLog.h"

namespace QELbase {

namespace {

// A plain mutex, not an ordered lock: a thread hands itself over after it has
// given back every lock of the library, and the tear-down waits with none.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  int32_t count = 0;
  // Threads handed over; room for every counted one is reserved at each
  // start, so that a thread at its end hands itself over without allocating.
  Vector<std::thread> ended;
};

Registry& registry() {
  // Never destroyed, and not on the heap: a thread may hand itself over
  // while the process runs its exit handlers.
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* const instance = new (storage) Registry;
  return *instance;
}

// Caller holds the mutex. A thread handed over runs no code of the library
// any more, so the joins are short.
void joinEnded(Registry& r) {
  for (std::thread& thread : r.ended) thread.join();
  r.count -= int32_t(r.ended.size());
  r.ended.clear();
}

}  // namespace

SystemThread& SystemThread::operator=(SystemThread&& other) noexcept {
  if (this != &other) {
    join();
    m_thread = std::move(other.m_thread);
  }
  return *this;
}

SystemThread::~SystemThread() {
  if (!m_thread.joinable()) return;
  if (isCurrent()) {
    handOver();
  } else {
    join();
  }
}

SystemThread SystemThread::start(void (*entry)(void*), void* argument) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  joinEnded(r);
  r.ended.reserve(size_t(r.count) + 1);
  std::thread thread(entry, argument);
  ++r.count;
  return SystemThread(std::move(thread));
}

void SystemThread::join() noexcept {
  if (!m_thread.joinable()) return;
  m_thread.join();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  --r.count;
  r.changed.notify_all();
}

void SystemThread::handOver() noexcept {
  if (!m_thread.joinable()) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.ended.push_back(std::move(m_thread));
  r.changed.notify_all();
}

int32_t SystemThread::count() noexcept {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.count;
}

bool SystemThread::waitForAll(int32_t timeoutMs) noexcept {
  Registry& r = registry();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int32_t left;
  {
    std::unique_lock lock(r.mutex);
    for (;;) {
      joinEnded(r);
      if (r.count == 0) return true;
      if (r.changed.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    joinEnded(r);
    left = r.count;
  }
  if (left == 0) return true;
  return noThrow(false, [&] {
    if (errorLog) errorLog->add("SystemThread::waitForAll:  %d threads still running after %d ms", left, timeoutMs);
    return false;
  });
}

}  // namespace QELbase
