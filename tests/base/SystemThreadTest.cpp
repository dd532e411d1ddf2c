/*
 * Checks the process-wide count of system threads and the bounded wait for them. A thread counts
 * from its start until it is joined, by its owner or, once handed over, by waitForAll. Promises
 * hold the threads at known points, so the counts can be checked without a race. Each test brings
 * the count back to zero, where the next one expects it.
 */
#include <gtest/gtest.h>

#include <future>

#include "base/ErrorLog.h"
#include "base/SystemThread.h"
#include "base/Synch.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::SystemThread;

void waitFor(void* gate) { static_cast<std::shared_future<void>*>(gate)->wait(); }

// A thread that hands itself over at its end, as a self-deleting object does.
struct HandingOver {
  SystemThread thread;
  // Holds entry back until the test has stored the started thread in the member that handOver
  // works on.
  std::promise<void> started;
  static void entry(void* self) {
    auto* me = static_cast<HandingOver*>(self);
    me->started.get_future().wait();
    me->thread.handOver();
  }
};

TEST(SystemThread, CountsAThreadFromItsStartUntilItIsJoined) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  SystemThread thread = SystemThread::start(&waitFor, &gate);
  EXPECT_TRUE(thread.joinable());
  EXPECT_FALSE(thread.isCurrent());
  EXPECT_EQ(SystemThread::count(), 1);
  open.set_value();
  thread.join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(SystemThread::count(), 0);
}

TEST(SystemThread, AThreadHandedOverIsJoinedByTheWait) {
  HandingOver handing;
  handing.thread = SystemThread::start(&HandingOver::entry, &handing);
  handing.started.set_value();
  EXPECT_TRUE(SystemThread::waitForAll(SystemThread::kTearDownWaitMs));
  EXPECT_EQ(SystemThread::count(), 0);
  EXPECT_FALSE(handing.thread.joinable());
}

TEST(SystemThread, TheWaitIsBoundedAndLogsTheThreadsLeft) {
  QELbase::Synch::initMonitors(true);
  QELbase::ErrorLog log;
  QELbase::errorLog = &log;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  SystemThread thread = SystemThread::start(&waitFor, &gate);
  // The gate is still closed, so the 20 ms must run out.
  EXPECT_FALSE(SystemThread::waitForAll(20));
  EXPECT_NE(qeltest::unitsOf(log.text()).find(u"SystemThread::waitForAll:  1 threads still running after 20 ms"),
            std::string::npos);
  open.set_value();
  thread.join();
  EXPECT_TRUE(SystemThread::waitForAll(0));
  // The log is a local, so the global pointer is cleared before it goes.
  QELbase::errorLog = nullptr;
  QELbase::Synch::initMonitors(false);
}

}  // namespace
