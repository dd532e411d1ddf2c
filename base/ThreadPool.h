// The library's thread pool: workers that are made on demand and reused,
// and a queue of deliveries that the main thread (the thread that made the
// pool) runs when it pumps. The library itself makes no pool.
//
// Lock order: an action's lock may be held while the pool's monitor is
// taken, never the other way round; deliveries run without the pool's
// monitor. Deleting the pool cancels the actions that still run on its
// workers, so their owners must not delete them meanwhile on another thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Allocation.h"
#include "base/Monitor.h"
#include "base/Semaphore.h"
#include "base/ThreadPoolInterface.h"

class ThreadPool final : public ThreadPoolInterface, public MessagePumpHandle, public QELbase::Allocated {
 public:
  // The calling thread becomes the main thread. The poster, when given, is
  // told of every queued delivery; it must outlive the pool.
  explicit ThreadPool(PumpPoster* poster = nullptr);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Stops every worker (cancelling the action it runs), then runs the
  // deliveries that are still queued, those of the cancelled actions too.
  // Runs on the main thread.
  ~ThreadPool() override;

  bool isMainThread() override;
  int32_t runInMain(Action* action, uint32_t code, Data* data, bool owned) override;
  // Runs the action on an idle worker or a new one; never refuses.
  int32_t run(Action* action) override;

  bool waitForDelivery(int32_t timeoutMs) override;
  uint64_t userValue() override;
  void setUserValue(uint64_t value) override;
  void pump() override;

 private:
  class Thread;
  class MainCallbackT;
  struct DeliveryEnd {
    ThreadPool& pool;
    MainCallbackT& callback;
    ~DeliveryEnd();
  };

  // Signalled whenever a delivery has ended.
  static constexpr int32_t kDelivered = 0;

  void workerDone(Thread* worker);
  // MainCallback::cancel of a callback of this pool.
  void withdraw(MainCallbackT* callback);
  bool isWithdrawn(MainCallbackT& callback);

  const uint64_t m_mainThread;
  Monitor m_monitor;
  // One count per queued delivery.
  Semaphore m_pumpSemaphore{0};
  std::atomic<uint64_t> m_userValue{0};
  QELbase::Vector<Thread*> m_busy;
  QELbase::Vector<Thread*> m_idle;
  // Oldest first.
  QELbase::Deque<MainCallbackT*> m_queue;
  PumpPoster* const m_poster;
};
