// A piece of background work that can be started on a pool or on a thread
// of its own, cancelled and waited for, and whose results are delivered to
// the main thread. The work runs holding the action's monitor: every other
// operation of the action waits while the work runs, unless the work waits
// on a condition of that monitor.
//
// Derived classes supply work() and, as the first statement of their
// destructor, call endAction(). The base destructor comes too late: by then
// the derived members that the work uses are gone and the object is no
// longer of the derived class, while the work may still run.
#pragma once

#include <cstdint>
#include "base/Allocation.h"
#include "base/Monitor.h"
#include "base/SystemThread.h"
#include "base/ThreadPoolInterface.h"

class ThreadAction : public ThreadPoolInterface::Action, public QELbase::Allocated {
 public:
  using Data = ThreadPoolInterface::Data;
  using MainCallback = ThreadPoolInterface::MainCallback;

  // The result of a work that ended with an exception.
  static constexpr int32_t kWorkFailed = -1;

  ThreadAction();
  ThreadAction(const ThreadAction&) = delete;
  ThreadAction& operator=(const ThreadAction&) = delete;
  ~ThreadAction() override;

  // The virtual operations follow in their slot order.

  // The base ignores the delivery.
  int32_t handleMain(uint32_t code, Data* data) override;
  int32_t addListener(MainCallback* callback) override;
  // Removes the first occurrence: 0; an absent callback is ignored: 1.
  int32_t removeListener(MainCallback* callback) override;
  // Does the work on the calling thread, holding the monitor. An exception
  // of the work is written to the error log and gives kWorkFailed.
  int32_t run(bool synchronous, ThreadPoolInterface* pool, ThreadPoolInterface::ThreadI* worker) override;
  // Wakes every wait of the work, asks it to end and waits for the end of
  // the run under way (or assigned by a start). Does nothing when idle or
  // during a synchronous run. Never called from the work's own thread.
  int32_t cancel() override;
  // Delivers at once during a synchronous run or on the pool's main thread
  // (the given pool, else the running one, else the default pool's); else
  // queues the delivery on that pool, or drops it without a pool. Owned
  // data is deleted after a direct delivery or a drop.
  virtual int32_t postToMain(uint32_t code, Data* data, bool owned, ThreadPoolInterface* pool);

 protected:
  // Runs holding the monitor. A work that should be cancellable waits on
  // conditions 1 and up of monitor() (with a time-out where it polls) and
  // looks at isCancelRequested() before every wait and after it.
  virtual int32_t work() = 0;

 public:
  // Runs the work on the given pool, else the default pool, else on a
  // thread of the action's own. A busy action is not started again.
  virtual int32_t start(ThreadPoolInterface* pool);

  // Started or assigned, or running synchronously.
  bool isBusy();

 protected:
  // Cancels the work and waits for its end, withdraws every queued delivery
  // (waiting for one under way on another thread) and joins the action's
  // own thread. The first statement of every derived destructor.
  void endAction();

  Monitor& monitor() { return m_monitor; }
  // Read by the work, which holds the monitor.
  bool isCancelRequested() const { return m_cancelRequested; }

 private:
  static constexpr uint64_t kIdle = 0;
  // Set by a start until its run begins.
  static constexpr uint64_t kAssigned = ~uint64_t(0);
  // Signalled at the end of every run; further conditions belong to the work.
  static constexpr int32_t kRunEnded = 0;

  static void ownThreadEntry(void* action);
  int32_t guardedWork();
  // Caller holds the monitor and the action is assigned. True when the pool
  // took the action.
  bool offerTo(ThreadPoolInterface* pool);
  void launchOwnThread();
  void withdrawListeners();
  void joinOwnThread();

  uint64_t m_workThread = kIdle;
  Monitor m_monitor;
  ThreadPoolInterface* m_pool = nullptr;
  bool m_synchronous = false;
  QELbase::Vector<MainCallback*> m_listeners;
  bool m_cancelRequested = false;
  // Counts the ended runs, so that a cancel waits only for the run it saw.
  uint64_t m_runsEnded = 0;
  // The thread of the last start without a pool; joined by the next such
  // start and by endAction, so that no thread of the library outlives it.
  QELbase::SystemThread m_ownThread;
};

// The pool that actions started without one use. The library installs none.
ThreadPoolInterface* defaultThreadPool();
void setDefaultThreadPool(ThreadPoolInterface* pool);
