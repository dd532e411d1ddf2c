#include "base/CThread.h"

#include <system_error>

#include "base/Exit.h"
#include "base/Platform.h"
#include "base/Synch.h"

namespace {

// Thrown by a thread that stops itself; caught only at the thread's entry.
struct ThreadStopUnwind {};

uint32_t callingThread() { return uint32_t(QELbase::platform::currentThreadId()); }

}  // namespace

CThread::CThread() = default;

CThread::~CThread() {
  if (!m_thread.joinable()) return;
  // The thread deleting its own object cannot wait for itself; any other
  // caller waits until the system thread is gone, so no code of this
  // library runs after its owner (or the library) has gone.
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

void CThread::run(void*) {
  MonitorGuard guard(m_monitor);
  while (!m_stopRequested) m_monitor.wait(kStopRequested);
}

void CThread::hook() {}

void CThread::requestStop() {
  MonitorGuard guard(m_monitor);
  m_stopRequested = m_running;
  m_monitor.broadcast(kStopRequested);
}

void CThread::start(void* argument) {
  {
    MonitorGuard guard(m_monitor);
    while (m_starting) m_monitor.wait(kStarted);
    m_starting = true;
  }
  stop();
  launch(argument);
  MonitorGuard guard(m_monitor);
  m_starting = false;
  m_monitor.signal(kStarted);
}

void CThread::launch(void* argument) {
  MonitorGuard guard(m_monitor);
  // A thread that ended by itself has given up the monitor; only its system
  // thread may still be finishing.
  if (m_thread.joinable()) m_thread.join();
  try {
    m_thread = std::thread(&CThread::entry, this, argument);
  } catch (const std::system_error&) {
    QELbase::exit(QELbase::kFatalExitCode, "CThread::start:  the thread could not be created");
  }
  // Running from the launch on, so that a stop right after the start is
  // not lost before the new thread has begun.
  m_running = true;
}

void CThread::entry(CThread* self, void* argument) {
  {
    MonitorGuard guard(self->m_monitor);
    self->m_threadId = callingThread();
  }
  try {
    self->run(argument);
  } catch (const ThreadStopUnwind&) {
    QELbase::Synch::releaseAllHeld();
    self->m_monitor.leave(-1);
  } catch (...) {
    QELbase::exit(QELbase::kFatalExitCode, "CThread::run:  an exception ended the thread");
  }
  self->finish();
}

void CThread::finish() {
  bool autoDelete;
  {
    MonitorGuard guard(m_monitor);
    autoDelete = m_autoDelete;
    m_running = false;
    m_stopRequested = false;
    m_threadId = 0;
    m_monitor.broadcast(kEnded);
  }
  if (autoDelete) delete this;
}

void CThread::stop() {
  MonitorGuard guard(m_monitor);
  if (!m_running) return;
  if (m_threadId == callingThread()) throw ThreadStopUnwind{};
  requestStop();
  join();
  if (m_thread.joinable()) m_thread.join();
}

void CThread::join() {
  MonitorGuard guard(m_monitor);
  while (m_running) m_monitor.wait(kEnded);
}

void CThread::setAutoDelete(bool on) {
  MonitorGuard guard(m_monitor);
  m_autoDelete = on;
}

bool CThread::isStopRequested() {
  MonitorGuard guard(m_monitor);
  return m_stopRequested;
}

bool CThread::isRunning() {
  MonitorGuard guard(m_monitor);
  return m_running;
}

bool CThread::isCurrentThread() {
  MonitorGuard guard(m_monitor);
  return m_threadId != 0 && m_threadId == callingThread();
}
