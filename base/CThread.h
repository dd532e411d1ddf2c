// Base class of the library's threads: start, stop, join and deletion of the
// object when its thread ends. The flags, the id and the thread are read and
// written only under the object's monitor; condition 0 tells that the thread
// has ended, condition 1 that a start has finished.
#pragma once

#include <cstdint>
#include "base/Allocation.h"
#include "base/Monitor.h"
#include "base/SystemThread.h"

class CThread : public QELbase::Allocated {
 public:
  CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // The thread's work. This base waits for a stop request.
  virtual void run(void* argument);
  // Does not stop a running thread: a class whose thread may still run
  // stops it first. Waits for the end of the system thread, unless the
  // thread deletes its own object (auto-delete): the library's count of
  // threads then keeps it until it has been joined.
  virtual ~CThread();
  virtual void hook();
  // Asks run to end; classes that wait in run wake their waits first.
  virtual void requestStop();
  // Stops and joins a thread that still runs, then starts a new one that
  // calls run. A thread that cannot be made ends the process.
  virtual void start(void* argument);
  // Asks the thread to stop and joins it. Called by the thread itself it
  // ends that thread at once: the stack unwinds to the thread's entry, and
  // the ordered locks and the object's monitor that the thread still holds
  // are given back. Nothing may catch the unwinding on the way.
  virtual void stop();
  // Waits until the thread has ended, its system thread too.
  virtual void join();

  void setAutoDelete(bool on);
  bool isStopRequested();
  bool isRunning();
  bool isCurrentThread();

 protected:
  Monitor& monitor() { return m_monitor; }

 private:
  static constexpr int32_t kEnded = 0;
  static constexpr int32_t kStarted = 1;
  static constexpr int32_t kStopRequested = 2;

  static void entry(void* self);
  void launch(void* argument);
  void finish();

  Monitor m_monitor;
  bool m_starting = false;
  bool m_running = false;
  bool m_stopRequested = false;
  bool m_autoDelete = false;
  // From the launch until its start returns: the new thread must not delete
  // its object while that start still uses it.
  bool m_launchPending = false;
  uint32_t m_threadId = 0;
  void* m_argument = nullptr;
  QELbase::SystemThread m_thread;
};
