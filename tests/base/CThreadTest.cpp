/*
 * Checks the life of a CThread: start, stop, join, restart, deletion, and what happens when its
 * work stops itself or throws. Small subclasses record what they see on the new thread, and the
 * test thread reads that after join() or through a promise. Several tests aim at races, such as a
 * stop directly after a start or a delete while the system thread is still ending. The last one
 * runs in a child process, because an exception leaving run() ends the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "base/CThread.h"
#include "base/Platform.h"
#include "base/Synch.h"
#include "tests/base/FatalExitTestSupport.h"

namespace {

using QELbase::Synch;

uint64_t me() { return QELbase::platform::currentThreadId(); }

class RecordingThread final : public CThread {
 public:
  void run(void* argument) override {
    argument_ = argument;
    ranOn_ = me();
    wasCurrent_ = isCurrentThread();
    wasRunning_ = isRunning();
  }
  // Atomic because the new thread writes these and the test thread reads them.
  std::atomic<void*> argument_{nullptr};
  std::atomic<uint64_t> ranOn_{0};
  std::atomic<bool> wasCurrent_{false};
  std::atomic<bool> wasRunning_{false};
};

// Runs after run() returns, while the system thread ends; the pause widens
// the window in which a caller that did not wait would see no mark.
std::atomic<int> gThreadExits{0};
struct ExitMark {
  ~ExitMark() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++gThreadExits;
  }
};

class MarkingThread final : public CThread {
 public:
  void run(void*) override {
    // Built when run() passes this line, and destroyed only when the system thread ends, after
    // run() has returned.
    static thread_local ExitMark mark;
    (void)mark;
  }
};

TEST(CThread, DeletingAnEndedThreadWaitsForTheSystemThread) {
  const int before = gThreadExits.load();
  auto* thread = new MarkingThread;
  thread->start(nullptr);
  thread->join();
  delete thread;
  // The mark is added 100 ms into the thread's exit, so the count is right only if the system
  // thread has fully ended by the time delete returns.
  EXPECT_EQ(gThreadExits.load(), before + 1);
}

TEST(CThread, RunsOnItsOwnThreadWithTheArgument) {
  RecordingThread thread;
  int value = 0;
  thread.start(&value);
  thread.join();
  EXPECT_EQ(thread.argument_.load(), &value);
  EXPECT_NE(thread.ranOn_.load(), me());
  EXPECT_TRUE(thread.wasCurrent_.load());
  EXPECT_TRUE(thread.wasRunning_.load());
  EXPECT_FALSE(thread.isRunning());
  EXPECT_FALSE(thread.isCurrentThread());
  // Stopping an ended thread does nothing; starting again runs again.
  thread.stop();
  thread.start(nullptr);
  thread.stop();
  thread.join();
  // The first run stored &value, so null proves that the second run was entered even though stop()
  // followed its start at once.
  EXPECT_EQ(thread.argument_.load(), nullptr);
}

TEST(CThread, StopRightAfterStartIsNotLost) {
  // Whether the stop arrives before or after the new thread reaches its wait depends on timing, so
  // the pair is repeated. The request must also be cleared once stop() returns.
  for (int round = 0; round < 20; ++round) {
    CThread thread;
    thread.start(nullptr);
    // The base run waits for a stop request; a lost request would hang here.
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isStopRequested());
  }
}

TEST(CThread, StartStopsAThreadThatStillRuns) {
  CThread thread;
  thread.start(nullptr);
  // The base run waits until it is asked to stop, so this call has to end the first run before it
  // begins the second.
  thread.start(nullptr);
  EXPECT_TRUE(thread.isRunning());
  thread.stop();
  EXPECT_FALSE(thread.isRunning());
}

class StoppingThread final : public CThread {
 public:
  struct Witness {
    std::atomic<bool>* flag;
    ~Witness() { *flag = true; }
  };
  void run(void*) override {
    // Declared first, so its destructor runs last and shows that the stack was unwound instead of
    // the thread being cut off.
    Witness witness{&unwound};
    QELbase::SynchGuard guarded(6);
    // This lock and the thread's own monitor are taken by plain calls with no scope object, so
    // unwinding run() alone would not free them; only the guard on 6 has a destructor here.
    Synch::lockOrder(10, 2);
    monitor().enter(2);
    // Called on its own thread, stop() does not return: it leaves run() by unwinding, so the next
    // line is not reached.
    stop();
    passedStop = true;
  }
  std::atomic<bool> unwound{false};
  std::atomic<bool> passedStop{false};
};

TEST(CThread, StopFromInsideEndsTheThreadAndGivesBackItsLocks) {
  Synch::initMonitors(true);
  StoppingThread thread;
  thread.start(nullptr);
  thread.join();
  EXPECT_TRUE(thread.unwound.load());
  EXPECT_FALSE(thread.passedStop.load());
  EXPECT_FALSE(thread.isRunning());
  Monitor* table = nullptr;
  Synch::monitorTable(&table, nullptr);
  // An owner of 0 means that no thread holds the monitor.
  EXPECT_EQ(table[6].owner(), 0u);
  EXPECT_EQ(table[10].owner(), 0u);
  // The thread's own monitor is free too: these take it.
  thread.setAutoDelete(false);
  EXPECT_FALSE(thread.isStopRequested());
  Synch::initMonitors(false);
}

class SelfDeletingThread final : public CThread {
 public:
  explicit SelfDeletingThread(std::promise<uint64_t>* deletedOn) : deletedOn_(deletedOn) {}
  // Reports which thread runs the destructor. The test waits for this value, which also tells it
  // that the object is being destroyed.
  ~SelfDeletingThread() override { deletedOn_->set_value(me()); }
  void run(void*) override {}
  std::promise<uint64_t>* deletedOn_;
};

TEST(CThread, AutoDeleteDeletesTheObjectOnItsOwnThread) {
  std::promise<uint64_t> deletedOn;
  auto* thread = QEL_NEW SelfDeletingThread(&deletedOn);
  // Set before the start, because afterwards the object may be deleted at any moment and must not
  // be touched.
  thread->setAutoDelete(true);
  thread->start(nullptr);
  const uint64_t id = deletedOn.get_future().get();
  EXPECT_NE(id, me());
  // The object is gone; its system thread is ended and joined only here.
  EXPECT_TRUE(QELbase::SystemThread::waitForAll(QELbase::SystemThread::kTearDownWaitMs));
  EXPECT_EQ(QELbase::SystemThread::count(), 0);
}

class ThrowingThread final : public CThread {
 public:
  void run(void*) override { throw std::runtime_error("work failed"); }
};

TEST(CThreadDeathTest, AnExceptionLeavingRunEndsTheProcess) {
  // The statement below runs in a child process, so the exit log in this folder is how the parent
  // learns what message was written.
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  EXPECT_EXIT(
      {
        ThrowingThread thread;
        thread.start(nullptr);
        thread.join();
      },
      ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"CThread::run:  an exception ended the thread"});
}

}  // namespace
