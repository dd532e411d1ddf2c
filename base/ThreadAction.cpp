#include "base/ThreadAction.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "base/ErrorLog.h"
#include "base/Exit.h"
#include "base/Platform.h"

namespace {

std::atomic<ThreadPoolInterface*> g_defaultPool{nullptr};

// Deletes owned data when the delivery is done with it, also on unwinding.
struct DeliveryData {
  ThreadPoolInterface::Data* data;
  bool owned;
  ~DeliveryData() {
    if (owned) delete data;
  }
};

bool isMainThreadOf(ThreadPoolInterface* pool) { return pool && pool->isMainThread(); }

}  // namespace

ThreadPoolInterface* defaultThreadPool() { return g_defaultPool.load(std::memory_order_acquire); }

void setDefaultThreadPool(ThreadPoolInterface* pool) { g_defaultPool.store(pool, std::memory_order_release); }

ThreadAction::ThreadAction() = default;

ThreadAction::~ThreadAction() { endAction(); }

int32_t ThreadAction::handleMain(uint32_t, Data*) { return 0; }

int32_t ThreadAction::addListener(MainCallback* callback) {
  MonitorGuard guard(m_monitor);
  m_listeners.push_back(callback);
  return 0;
}

int32_t ThreadAction::removeListener(MainCallback* callback) {
  MonitorGuard guard(m_monitor);
  auto found = std::find(m_listeners.begin(), m_listeners.end(), callback);
  if (found == m_listeners.end()) return 1;
  m_listeners.erase(found);
  return 0;
}

int32_t ThreadAction::run(bool synchronous, ThreadPoolInterface* pool, ThreadPoolInterface::ThreadI* worker) {
  MonitorGuard guard(m_monitor);
  m_synchronous = synchronous;
  m_pool = pool;
  m_workThread = QELbase::platform::currentThreadId();
  const int32_t result = guardedWork();
  if (worker) worker->actionDone();
  m_cancelRequested = false;
  m_workThread = kIdle;
  m_pool = nullptr;
  m_synchronous = false;
  ++m_runsEnded;
  m_monitor.broadcast(kRunEnded);
  return result;
}

int32_t ThreadAction::guardedWork() {
  // Only an allocation fails with an exception; the run must still end
  // normally, so that its cancellers wake and no exception leaves a thread.
  try {
    return work();
  } catch (const std::exception& failure) {
    if (QELbase::errorLog) QELbase::errorLog->add("ThreadAction::run:  %s", failure.what());
    return kWorkFailed;
  }
}

int32_t ThreadAction::cancel() {
  MonitorGuard guard(m_monitor);
  if (m_workThread == kIdle || m_synchronous) return 0;
  m_monitor.broadcast(-1);
  m_cancelRequested = true;
  // Several cancellers may wait; each run end wakes them all.
  const uint64_t run = m_runsEnded;
  while (m_runsEnded == run) m_monitor.wait(kRunEnded);
  return 0;
}

int32_t ThreadAction::postToMain(uint32_t code, Data* data, bool owned, ThreadPoolInterface* pool) {
  DeliveryData delivery{data, owned};
  ThreadPoolInterface* target;
  bool direct;
  {
    MonitorGuard guard(m_monitor);
    target = pool ? pool : m_pool;
    direct = m_synchronous || isMainThreadOf(target) || isMainThreadOf(defaultThreadPool());
  }
  if (direct) return handleMain(code, data);
  if (target) {
    // The pool takes the data over, also when it fails to queue it.
    delivery.owned = false;
    target->runInMain(this, code, data, owned);
  }
  return 0;
}

int32_t ThreadAction::start(ThreadPoolInterface* pool) {
  MonitorGuard guard(m_monitor);
  if (isBusy()) return 0;
  m_workThread = kAssigned;
  try {
    if (!offerTo(pool ? pool : defaultThreadPool())) launchOwnThread();
  } catch (...) {
    // An allocation failed before the work was handed over.
    m_workThread = kIdle;
    m_pool = nullptr;
    throw;
  }
  return 0;
}

bool ThreadAction::offerTo(ThreadPoolInterface* pool) {
  if (!pool) return false;
  m_pool = pool;
  if (pool->run(this) == 0) return true;
  m_pool = nullptr;
  return false;
}

void ThreadAction::launchOwnThread() {
  // The last run of the own thread has ended: only its thread may still be
  // finishing.
  m_ownThread.join();
  try {
    m_ownThread = QELbase::SystemThread::start(&ThreadAction::ownThreadEntry, this);
  } catch (const std::system_error&) {
    QELbase::exit(QELbase::kFatalExitCode, "ThreadAction::start:  the thread could not be created");
  }
}

void ThreadAction::ownThreadEntry(void* action) {
  // Through the virtual run, so that a derived action's own run applies.
  try {
    static_cast<ThreadAction*>(action)->run(false, nullptr, nullptr);
  } catch (...) {
    QELbase::exit(QELbase::kFatalExitCode, "ThreadAction::run:  an exception ended the thread");
  }
}

bool ThreadAction::isBusy() {
  MonitorGuard guard(m_monitor);
  return m_workThread != kIdle || m_synchronous;
}

void ThreadAction::endAction() {
  cancel();
  withdrawListeners();
  joinOwnThread();
}

void ThreadAction::withdrawListeners() {
  for (;;) {
    MainCallback* callback;
    {
      MonitorGuard guard(m_monitor);
      if (m_listeners.empty()) return;
      callback = m_listeners.front();
      m_listeners.erase(m_listeners.begin());
    }
    // Without the monitor: a delivery under way on another thread may need
    // it, and the withdrawal waits for that delivery.
    callback->cancel();
  }
}

void ThreadAction::joinOwnThread() {
  QELbase::SystemThread ended;
  {
    MonitorGuard guard(m_monitor);
    ended = std::move(m_ownThread);
  }
  ended.join();
}
