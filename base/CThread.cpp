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

CThread::~CThread() = default;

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
  struct StartEnd {
    CThread& thread;
    ~StartEnd() {
      MonitorGuard guard(thread.m_monitor);
      thread.m_starting = false;
      thread.m_launchPending = false;
      thread.m_monitor.broadcast(kStarted);
    }
  } end{*this};
  // Throws std::bad_alloc when the count of threads cannot grow.
  launch(argument);
}

void CThread::launch(void* argument) {
  MonitorGuard guard(m_monitor);
  // A thread that ended by itself has given up the monitor; only its system
  // thread may still be finishing.
  m_thread.join();
  m_argument = argument;
  try {
    m_thread = QELbase::SystemThread::start(&CThread::entry, this);
  } catch (const std::system_error&) {
    QELbase::exit(QELbase::kFatalExitCode, "CThread::start:  the thread could not be created");
  }
  m_launchPending = true;
  // Running from the launch on, so that a stop right after the start is
  // not lost before the new thread has begun.
  m_running = true;
}

void CThread::entry(void* object) {
  auto* self = static_cast<CThread*>(object);
  void* argument;
  {
    MonitorGuard guard(self->m_monitor);
    self->m_threadId = callingThread();
    argument = self->m_argument;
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
    while (autoDelete && m_launchPending) m_monitor.wait(kStarted);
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
}

void CThread::join() {
  MonitorGuard guard(m_monitor);
  while (m_running) m_monitor.wait(kEnded);
  // The ended thread takes the monitor no more, so its system thread is
  // joined under it: no second caller joins it at the same time.
  if (!m_thread.isCurrent()) m_thread.join();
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
