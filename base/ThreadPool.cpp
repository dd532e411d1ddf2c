#include "base/ThreadPool.h"

#include <algorithm>

#include "base/CThread.h"
#include "base/Platform.h"

namespace {

uint64_t callingThread() { return QELbase::platform::currentThreadId(); }

}  // namespace

// A worker: waits for an action, runs it, and goes back to the pool's idle
// list, until the pool deletes it.
class ThreadPool::Thread final : public CThread, public ThreadPoolInterface::ThreadI {
 public:
  explicit Thread(ThreadPool& pool) : m_pool(pool) { start(nullptr); }
  ~Thread() override { stop(); }

  // The pool hands the worker an action under the pool's monitor.
  void assign(Action* action) {
    setAction(action);
    m_start.release(1);
  }

  void run(void*) override {
    for (;;) {
      m_start.wait(-1);
      if (isStopRequested()) return;
      if (Action* action = currentAction()) {
        action->run(false, &m_pool, this);
        // Also for an action that did not say so.
        setAction(nullptr);
      }
      if (isStopRequested()) return;
      m_pool.workerDone(this);
    }
  }

  // Cancels the action that the worker runs or was handed, and waits for
  // the end of that run; the pool does so before it stops the worker. Not
  // part of the stop request: a stop holds the thread's monitor, which a
  // thread that has just been made needs before it can begin the run that
  // the cancel waits for.
  void cancelAction() {
    if (Action* action = currentAction()) action->cancel();
  }

  void requestStop() override {
    CThread::requestStop();
    m_start.release(1);
  }

  int32_t actionDone() override {
    setAction(nullptr);
    return 0;
  }

 private:
  Action* currentAction() {
    m_guard.wait(-1);
    Action* action = m_action;
    m_guard.release(1);
    return action;
  }

  void setAction(Action* action) {
    m_guard.wait(-1);
    m_action = action;
    m_guard.release(1);
  }

  Semaphore m_start{0};
  // Guarded by m_guard: the pool reads it on another thread to cancel it.
  Action* m_action = nullptr;
  Semaphore m_guard{1};
  ThreadPool& m_pool;
};

// One delivery. Its state fields are guarded by the pool's monitor.
//
// Who deletes it: runInMain when it was withdrawn before it was queued; the
// withdrawal while it is queued; after its delivery the pump when the pump
// took it off its action's listeners (or the handler deleted the action),
// else the withdrawal that took it off, which may come before or after the
// delivery has ended.
class ThreadPool::MainCallbackT final : public ThreadPoolInterface::MainCallback, public QELbase::Allocated {
 public:
  enum class State : uint8_t { kMade, kQueued, kDelivering, kDelivered };

  MainCallbackT(ThreadPool& pool, Action* action, uint32_t code, Data* data, bool owned)
      : m_pool(pool), m_action(action), m_code(code), m_data(data), m_owned(owned) {}
  ~MainCallbackT() override {
    if (m_owned) delete m_data;
  }

  Action* action() override { return m_pool.isWithdrawn(*this) ? nullptr : m_action; }
  void cancel() override { m_pool.withdraw(this); }
  uint32_t code() override { return m_code; }
  Data* data() override { return m_data; }

  ThreadPool& m_pool;
  Action* const m_action;
  const uint32_t m_code;
  Data* const m_data;
  const bool m_owned;
  State m_state = State::kMade;
  bool m_withdrawn = false;
  // Withdrawn by the handler of its own delivery: the action is gone.
  bool m_withdrawnByHandler = false;
  uint64_t m_deliveringThread = 0;
};

ThreadPool::ThreadPool(PumpPoster* poster) : m_mainThread(callingThread()), m_poster(poster) {}

ThreadPool::~ThreadPool() {
  QELbase::Vector<Thread*> busy;
  QELbase::Vector<Thread*> idle;
  {
    MonitorGuard guard(m_monitor);
    busy.swap(m_busy);
    idle.swap(m_idle);
  }
  // Workers first: a cancelled action may still queue a delivery, which the
  // last pump below then runs.
  for (Thread* worker : busy) worker->cancelAction();
  for (Thread* worker : busy) delete worker;
  for (Thread* worker : idle) delete worker;
  pump();
}

bool ThreadPool::isMainThread() { return callingThread() == m_mainThread; }

int32_t ThreadPool::run(Action* action) {
  MonitorGuard guard(m_monitor);
  // Room for every worker in either list, so that a worker that is done
  // moves to the idle list without allocating.
  const size_t workers = m_busy.size() + m_idle.size() + 1;
  m_busy.reserve(workers);
  m_idle.reserve(workers);
  Thread* worker;
  if (m_idle.empty()) {
    worker = QEL_NEW Thread(*this);
  } else {
    worker = m_idle.front();
    m_idle.erase(m_idle.begin());
  }
  m_busy.push_back(worker);
  worker->assign(action);
  return 0;
}

void ThreadPool::workerDone(Thread* worker) {
  MonitorGuard guard(m_monitor);
  auto found = std::find(m_busy.begin(), m_busy.end(), worker);
  // Not found once the destructor has taken the workers.
  if (found == m_busy.end()) return;
  m_busy.erase(found);
  m_idle.push_back(worker);
}

int32_t ThreadPool::runInMain(Action* action, uint32_t code, Data* data, bool owned) {
  MainCallbackT* callback;
  try {
    callback = QEL_NEW MainCallbackT(*this, action, code, data, owned);
  } catch (...) {
    if (owned) delete data;
    throw;
  }
  bool withdrawn = false;
  try {
    if (action) action->addListener(callback);
    MonitorGuard guard(m_monitor);
    withdrawn = callback->m_withdrawn;
    if (!withdrawn) {
      m_queue.push_back(callback);
      callback->m_state = MainCallbackT::State::kQueued;
    }
  } catch (...) {
    if (action) action->removeListener(callback);
    delete callback;
    throw;
  }
  if (withdrawn) {
    delete callback;
    return 0;
  }
  m_pumpSemaphore.release(1);
  if (m_poster) m_poster->deliveryQueued(*this);
  return 0;
}

void ThreadPool::pump() {
  for (;;) {
    MainCallbackT* callback;
    {
      MonitorGuard guard(m_monitor);
      if (m_queue.empty()) return;
      callback = m_queue.front();
      m_queue.pop_front();
      callback->m_state = MainCallbackT::State::kDelivering;
      callback->m_deliveringThread = callingThread();
    }
    DeliveryEnd end{*this, *callback};
    // The callback stays a listener through the handler, so that the action
    // lives through it: a withdrawal on another thread waits for the end,
    // one by the handler itself (deleting its action) marks it withdrawn.
    if (callback->m_action) callback->m_action->handleMain(callback->m_code, callback->m_data);
  }
}

// Runs also when the handler throws, so that no withdrawal waits forever.
ThreadPool::DeliveryEnd::~DeliveryEnd() {
  bool withdrawn;
  {
    MonitorGuard guard(pool.m_monitor);
    withdrawn = callback.m_withdrawn;
  }
  // Removed here, no withdrawal can take the callback any more; not found,
  // a withdrawal has taken it off and deletes it.
  const bool taken = !withdrawn && (!callback.m_action || callback.m_action->removeListener(&callback) == 0);
  bool remove;
  {
    MonitorGuard guard(pool.m_monitor);
    callback.m_state = MainCallbackT::State::kDelivered;
    remove = taken || callback.m_withdrawnByHandler;
    pool.m_monitor.broadcast(kDelivered);
  }
  if (remove) delete &callback;
}

void ThreadPool::withdraw(MainCallbackT* callback) {
  bool remove = true;
  {
    MonitorGuard guard(m_monitor);
    callback->m_withdrawn = true;
    switch (callback->m_state) {
      case MainCallbackT::State::kMade:
        // runInMain drops it instead of queueing it.
        remove = false;
        break;
      case MainCallbackT::State::kQueued:
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), callback));
        break;
      case MainCallbackT::State::kDelivering:
        if (callback->m_deliveringThread == callingThread()) {
          callback->m_withdrawnByHandler = true;
          remove = false;
          break;
        }
        while (callback->m_state == MainCallbackT::State::kDelivering) m_monitor.wait(kDelivered);
        break;
      case MainCallbackT::State::kDelivered:
        break;
    }
  }
  if (remove) delete callback;
}

bool ThreadPool::isWithdrawn(MainCallbackT& callback) {
  MonitorGuard guard(m_monitor);
  return callback.m_withdrawn;
}

bool ThreadPool::waitForDelivery(int32_t timeoutMs) { return m_pumpSemaphore.wait(timeoutMs); }

uint64_t ThreadPool::userValue() { return m_userValue.load(std::memory_order_relaxed); }

void ThreadPool::setUserValue(uint64_t value) { m_userValue.store(value, std::memory_order_relaxed); }
