// The abstract side of background work: a pool that runs actions on its
// workers and queues deliveries for its main thread, the action as a pool
// sees it, and the main thread's side of a pool. ThreadAction and ThreadPool
// are the library's implementations. None of these classes is seen by a
// host: they keep virtual destructors.
#pragma once

#include <cstdint>

#include "base/Allocation.h"

class ThreadPoolInterface {
 public:
  // Data handed with a delivery; owned data is deleted through this destructor.
  class Data : public QELbase::Allocated {
   public:
    virtual ~Data() = default;
  };

  class Action;

  // A worker as its action sees it.
  class ThreadI {
   public:
    virtual ~ThreadI() = default;
    // Told by the action, still inside its run, when its work has returned.
    virtual int32_t actionDone() = 0;
  };

  // One queued main-thread delivery, registered as a listener of its action
  // until it has been delivered or withdrawn.
  class MainCallback {
   public:
    virtual ~MainCallback() = default;
    // Null once the delivery has been withdrawn.
    virtual Action* action() = 0;
    // Withdraws the delivery and deletes the callback; a delivery under way
    // on another thread is waited for first. The caller must not hold the
    // action's lock: that delivery may need it.
    virtual void cancel() = 0;
    virtual uint32_t code() = 0;
    virtual Data* data() = 0;
  };

  // The job that a pool runs.
  class Action {
   public:
    virtual ~Action() = default;
    // Runs on the main thread.
    virtual int32_t handleMain(uint32_t code, Data* data) = 0;
    virtual int32_t addListener(MainCallback* callback) = 0;
    // 0 when the callback was removed, 1 when it was not listed: then a
    // withdrawal has taken it off and will delete it.
    virtual int32_t removeListener(MainCallback* callback) = 0;
    // Does the work on the calling thread and returns its result; never throws.
    virtual int32_t run(bool synchronous, ThreadPoolInterface* pool, ThreadI* worker) = 0;
    // Cancels the work and waits for its end.
    virtual int32_t cancel() = 0;
  };

  virtual ~ThreadPoolInterface() = default;
  virtual bool isMainThread() = 0;
  // Queues the delivery of code and data to the action's handleMain on the
  // main thread. The pool owns owned data from the call on, also when it
  // fails: it is deleted after the delivery or its withdrawal.
  virtual int32_t runInMain(Action* action, uint32_t code, Data* data, bool owned) = 0;
  // 0 when the pool accepts the action and will run it on a worker; any
  // other value refuses it.
  virtual int32_t run(Action* action) = 0;
};

// The main thread's side of a pool.
class MessagePumpHandle {
 public:
  virtual ~MessagePumpHandle() = default;
  // Waits until a delivery has been queued (a negative time-out: without
  // limit); each queued delivery lets one wait return. False on time-out.
  virtual bool waitForDelivery(int32_t timeoutMs) = 0;
  // A value kept for the host, without meaning to the pool.
  virtual uint64_t userValue() = 0;
  virtual void setUserValue(uint64_t value) = 0;
  // Runs the queued deliveries on the calling thread, oldest first.
  virtual void pump() = 0;
};

// How a pool tells its main thread that a delivery waits when that thread
// waits for window messages rather than on waitForDelivery: the window
// toolkit posts a message to a window of the main thread whose handler calls
// MessagePumpHandle::pump. Called on the queueing thread; must not block.
class PumpPoster {
 public:
  virtual ~PumpPoster() = default;
  virtual void deliveryQueued(MessagePumpHandle& pump) = 0;
};
