// A system thread of the library. Every thread that the library starts is
// one: the library counts it from its start until it has been joined, so
// that the library's tear-down can wait until none is left. A thread that is
// still ending while the process runs its exit handlers deadlocks the MinGW
// thread runtime, and code of a library must not run after its owner is gone.
#pragma once

#include <cstdint>
#include <thread>

namespace QELbase {

class SystemThread {
 public:
  // How long the library's tear-down waits for its threads before it logs
  // the ones left and goes on.
  static constexpr int32_t kTearDownWaitMs = 10000;

  SystemThread() noexcept = default;
  SystemThread(SystemThread&& other) noexcept = default;
  // Joins the thread held before, then takes the other's.
  SystemThread& operator=(SystemThread&& other) noexcept;
  // Joins a thread that is still joinable; on that thread itself (an object
  // that deletes itself at the end of its run) hands it over instead.
  ~SystemThread();

  // Starts a counted thread running entry(argument). Throws std::system_error
  // when the system makes no thread, std::bad_alloc when the count cannot grow.
  static SystemThread start(void (*entry)(void*), void* argument);

  bool joinable() const noexcept { return m_thread.joinable(); }
  bool isCurrent() const noexcept { return m_thread.get_id() == std::this_thread::get_id(); }
  // Waits for the thread's end. Never on the thread itself.
  void join() noexcept;
  // Called on the thread itself when nothing of the library runs on it any
  // more: the next start or the next wait below joins it.
  void handOver() noexcept;

  // Threads started and not yet joined.
  static int32_t count() noexcept;
  // Joins every thread handed over and waits until no thread of the library
  // is left, at most timeoutMs. False when the bound is reached first; the
  // error log then says how many are left.
  static bool waitForAll(int32_t timeoutMs) noexcept;

 private:
  explicit SystemThread(std::thread thread) noexcept : m_thread(std::move(thread)) {}

  std::thread m_thread;
};

}  // namespace QELbase
