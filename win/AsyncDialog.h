// A question to the user (a message box, a file or folder, a popup-menu
// choice) run as a thread action, whose answer goes to its owner on the main
// thread. Given a pool, the dialog runs on a worker and the answer arrives
// through the pool's main-thread delivery; given none, it runs on the
// calling thread and show() returns the answer after the owner heard it.
//
// The owner keeps the list of its pending dialogs, so that an owner that
// goes first detaches them (and cancels those registered to end with it)
// instead of hearing from them after its death. A dialog owns itself once
// shown and deletes itself after its report, also when detached.
//
// Threads: the pending list has no lock; it changes on the owner's thread
// (show, the report, the owner's destructor), which is the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Allocation.h"
#include "base/ThreadAction.h"

namespace QELwin {

class AsyncDialog;

class AsyncDlgCallback {
 public:
  AsyncDlgCallback() = default;
  AsyncDlgCallback(const AsyncDlgCallback&) = delete;
  AsyncDlgCallback& operator=(const AsyncDlgCallback&) = delete;
  // Detaches every pending dialog; those made to end with the owner are cancelled.
  virtual ~AsyncDlgCallback();
  // The answer, on the main thread; the dialog is deleted right after.
  virtual void dialogDone(AsyncDialog* dialog, int32_t result);

  // Detaches every pending dialog, cancelling those flagged when asked.
  void cancelAll(bool cancel);
  size_t pendingCount() const { return m_pending.size(); }

 private:
  friend class AsyncDialog;
  struct Pending {
    AsyncDialog* dialog;
    bool cancelWithOwner;
  };
  QELbase::Vector<Pending> m_pending;
};

class AsyncDialog : public ThreadAction {
 public:
  // The report's delivery code.
  static constexpr uint32_t kDoneCode = 1;

  ~AsyncDialog() override;

  // Tells the owner, then deletes the dialog.
  int32_t handleMain(uint32_t code, Data* data) override;
  // The work, then the report: at once when synchronous, else through the
  // pool. Synchronously the dialog's result, else the work's.
  int32_t run(bool synchronous, ThreadPoolInterface* pool, ThreadPoolInterface::ThreadI* worker) override;
  // Ends the system dialog that this run opened (now, or as soon as it
  // opens), then waits for the work as the action does. Nothing when idle.
  int32_t cancel() override;
  // Without a pool the dialog runs here and the result is its answer.
  int32_t start(ThreadPoolInterface* pool) override;

  // Moves the dialog from its owner's pending list to the new owner's.
  void setOwner(AsyncDlgCallback* owner, bool cancelWithOwner);
  AsyncDlgCallback* getOwner() const { return m_owner; }
  int32_t getResult() const { return m_result; }

 protected:
  AsyncDialog() = default;
  // For the kinds' show: attaches, then starts; the dialog may be gone on return.
  int32_t launch(AsyncDlgCallback* owner, bool cancelWithOwner, ThreadPoolInterface* pool);

  // The work shows its system dialog without the monitor, so that a cancel
  // from another thread can reach the open dialog; it holds the monitor
  // again before it goes on.
  class MonitorReleased {
   public:
    explicit MonitorReleased(Monitor& monitor) : m_monitor(monitor), m_levels(monitor.leave(-1)) {}
    ~MonitorReleased() { m_monitor.enter(m_levels); }
    MonitorReleased(const MonitorReleased&) = delete;
    MonitorReleased& operator=(const MonitorReleased&) = delete;

   private:
    Monitor& m_monitor;
    int32_t m_levels;
  };

  // Asks the system dialog that this run opened, or is about to open, to
  // end with its cancel answer. Called holding the monitor, from any thread,
  // also from inside the dialog's own loop.
  virtual void endOpenDialog() = 0;
  // Called by a cancel after endOpenDialog, without the monitor, before it
  // waits for the work to end.
  virtual void waitForDialogEnd() {}
  // Whether a cancel asked this run to end; the kinds read it as their
  // dialog opens, so that a cancel that came first still ends it.
  bool endRequested() const { return m_endRequested.load(); }

  int32_t m_result = 0;

 private:
  AsyncDlgCallback* m_owner = nullptr;
  std::atomic<bool> m_endRequested{false};
};

}  // namespace QELwin
