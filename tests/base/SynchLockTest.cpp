/*
 * Pins down the rules of ordered locking. An order is an index into a process-wide table of
 * recursive monitors, and a thread may newly take an order only while it holds no higher one.
 * Synch objects, SynchGuard and the static calls all work on the current table, which can also be
 * replaced or entered directly. The fixture sets up the monitors before each test and takes them
 * down afterwards. A breach ends the process, so the death tests provoke it in a child and read
 * the log it leaves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "base/Monitor.h"
#include "base/Synch.h"
#include "base/UserMessage.h"
#include "tests/TestSupport.h"
#include "tests/base/FatalExitTestSupport.h"

namespace {

using QELbase::Synch;
using QELbase::SynchGuard;

// Reads the text as 8-bit characters up to the terminator without looking at its encoding, so it
// fits narrow texts only.
std::string narrow(const QELapi::TextRef* text) { return static_cast<const char*>(text->text); }

// Prints every message to the error output, where the death test's pattern finds it.
class PrintingCallback final : public qeltest::ForwardingCallback {
 public:
  // Prints the format itself and leaves its arguments unexpanded, which is why the death test's
  // pattern looks for a literal %Ts.
  int64_t messageV(uint32_t kind, bool, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list) override {
    std::fprintf(stderr, "[%u|%s|%s]", kind, narrow(caption).c_str(), narrow(format).c_str());
    return 0;
  }
};

class SynchLock : public ::testing::Test {
 protected:
  void SetUp() override { Synch::initMonitors(true); }
  // A callback set by a test is a local of its body and already destroyed here, so the pointer
  // must not outlive the test.
  void TearDown() override {
    QELbase::userMessageCallback = nullptr;
    Synch::initMonitors(false);
  }
};

TEST_F(SynchLock, ObjectsOfOneOrderShareOneRecursiveMonitor) {
  const Synch a(6);
  const Synch b(6);
  EXPECT_EQ(a.lock(2), 2);
  EXPECT_TRUE(Synch::isLockedByMe(6));
  // b never locked anything itself, but the levels belong to the order: 2 taken through a, less 1
  // given back through b, leaves 1.
  EXPECT_EQ(b.unlock(1), 1);
  EXPECT_TRUE(Synch::isLockedByMe(6));
  EXPECT_EQ(a.unlock(1), 1);
  EXPECT_FALSE(Synch::isLockedByMe(6));
}

TEST_F(SynchLock, HigherOrdersMayBeTakenOverLowerOnes) {
  SynchGuard six(6);
  SynchGuard ten(10);
  SynchGuard twelve(12);
  // The thread owns order 10 already, so taking it again is no breach.
  EXPECT_EQ(Synch::lockOrder(10, 1), 1);
  EXPECT_EQ(Synch::unlockOrder(10, 1), 1);
  // The unlock gave back only the extra level; the one taken by the guard remains.
  EXPECT_TRUE(Synch::isLockedByMe(10));
}

TEST_F(SynchLock, NoLockOrderAndNonPositiveCountsDoNothing) {
  const Synch none(Synch::kNoLock);
  EXPECT_EQ(none.lock(1), 0);
  EXPECT_EQ(none.unlock(1), 0);
  EXPECT_FALSE(Synch::isLockedByMe(Synch::kNoLock));
  EXPECT_EQ(Synch::lockOrder(6, 0), 0);
  EXPECT_EQ(Synch::lockOrder(6, -2), 0);
  EXPECT_FALSE(Synch::isLockedByMe(6));
  EXPECT_EQ(Synch::unlockOrder(6, 0), 0);
}

TEST_F(SynchLock, UnlockOfAllLevels) {
  Synch::lockOrder(3, 4);
  // -1 gives back every level at once and returns how many there were, here 4.
  EXPECT_EQ(Synch::unlockOrder(3, -1), 4);
  EXPECT_FALSE(Synch::isLockedByMe(3));
}

TEST_F(SynchLock, AnotherThreadWaitsForTheOrder) {
  std::atomic<bool> released{false};
  Synch::lockOrder(6, 1);
  std::thread other([&] {
    SynchGuard guard(6);
    EXPECT_TRUE(released.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Set before the unlock, so a thread that really waited for the order must see true. The sleep
  // gives it time to reach the lock first.
  released = true;
  Synch::unlockOrder(6, 1);
  other.join();
}

TEST_F(SynchLock, AThreadThatDoesNotHoldAnOrderCannotGiveItBack) {
  Synch::lockOrder(6, 2);
  std::thread other([] {
    EXPECT_FALSE(Synch::isLockedByMe(6));
    EXPECT_EQ(Synch::unlockOrder(6, 1), 0);
    EXPECT_EQ(Synch::unlockOrder(6, -1), 0);
  });
  other.join();
  // Neither attempt of the other thread changed the count: both levels are still here to be given
  // back one by one.
  EXPECT_EQ(Synch::unlockOrder(6, 1), 1);
  EXPECT_TRUE(Synch::isLockedByMe(6));
  EXPECT_EQ(Synch::unlockOrder(6, 1), 1);
  EXPECT_FALSE(Synch::isLockedByMe(6));
}

TEST_F(SynchLock, SignalAndBroadcastReachTheOrdersMonitor) {
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    SynchGuard guard(6);
    Monitor* table = nullptr;
    Synch::monitorTable(&table, nullptr);
    // Set while order 6 is held. The signalling thread can't enter the order until wait gives the
    // monitor up, so the signal can't come too early and be lost.
    waiting = true;
    EXPECT_TRUE(table[6].wait(0, 20000));
  });
  while (!waiting) std::this_thread::yield();
  {
    SynchGuard guard(6);
    Synch::signal(6, 0);
  }
  waiter.join();
  SynchGuard guard(6);
  Synch::signal(6, 1);
  Synch::broadcast(6, 1);
  Monitor* table = nullptr;
  Synch::monitorTable(&table, nullptr);
  // The signal and broadcast on condition 1 found no waiter and are not remembered, so this wait
  // runs into its 10 ms limit.
  EXPECT_FALSE(table[6].wait(1, 10));
}

TEST_F(SynchLock, AnotherLibrarysTableBecomesCurrent) {
  Monitor* defaultTable = nullptr;
  int32_t count = 0;
  EXPECT_EQ(Synch::monitorTable(&defaultTable, &count), Synch::kDefaultTableSize);
  Monitor foreign[8];
  Synch::setMonitorTable(foreign, 8);
  EXPECT_EQ(Synch::monitorTable(nullptr, nullptr), 8);
  {
    // The guard's scope ends before the table is switched back, so its lock and unlock both fall
    // on the foreign table.
    SynchGuard guard(6);
    EXPECT_TRUE(foreign[6].isOwnedByMe());
    EXPECT_FALSE(defaultTable[6].isOwnedByMe());
  }
  // Null brings the default table back. It must happen before foreign, a local array, goes out of
  // scope.
  Synch::setMonitorTable(nullptr, 0);
  Monitor* table = nullptr;
  EXPECT_EQ(Synch::monitorTable(&table, &count), Synch::kDefaultTableSize);
  EXPECT_EQ(table, defaultTable);
}

TEST_F(SynchLock, ADeletedDefaultTableIsMadeAgainOnTheNextLock) {
  Synch::initMonitors(false);
  {
    SynchGuard guard(12);
    EXPECT_TRUE(Synch::isLockedByMe(12));
  }
  EXPECT_EQ(Synch::monitorTable(nullptr, nullptr), Synch::kDefaultTableSize);
}

TEST_F(SynchLock, ReleaseAllHeldGivesBackEveryOrder) {
  Synch::lockOrder(2, 3);
  Synch::lockOrder(6, 1);
  Synch::lockOrder(10, 2);
  // Each order is given back in full, however many levels deep it was taken.
  Synch::releaseAllHeld();
  for (int32_t order : {2, 6, 10}) EXPECT_FALSE(Synch::isLockedByMe(order)) << order;
}

using SynchLockDeathTest = SynchLock;

TEST_F(SynchLockDeathTest, TakingALowerOrderEndsTheProcess) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  EXPECT_EXIT(
      {
        Synch::lockOrder(10, 1);
        Synch::lockOrder(6, 1);
      },
      ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  // The message names the order asked for, then the higher one already held.
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"QELbase Synchronization Error  order==6 m==10"});
}

// A higher order's monitor entered straight through the table, as another
// library that shares the table enters it, is held as much as one taken
// through lockOrder.
TEST_F(SynchLockDeathTest, AMonitorOfTheTableEnteredDirectlyCountsAsHeld) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  EXPECT_EXIT(
      {
        Monitor* table = nullptr;
        Synch::monitorTable(&table, nullptr);
        table[11].enter(1);
        Synch::lockOrder(6, 1);
      },
      ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"QELbase Synchronization Error  order==6 m==11"});
}

TEST_F(SynchLockDeathTest, TheShortMessageIsShownFirst) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  PrintingCallback callback;
  QELbase::userMessageCallback = &callback;
  EXPECT_EXIT(
      {
        Synch::lockOrder(4, 1);
        Synch::lockOrder(12, 1);
        Synch::lockOrder(0, 1);
      },
      ::testing::ExitedWithCode(QELbase::kFatalExitCode),
      "^\\[4\\|QELapi Error\\|QELbase Synchronization Error\\]\\[7\\|QELbase\\|%Ts\\]$");
  // Orders 4 and 12 are both held above 0; the message names the lower of them.
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"QELbase Synchronization Error  order==0 m==4"});
}

TEST_F(SynchLockDeathTest, AnOrderOutsideTheTableEndsTheProcess) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  // The table has 13 monitors, so 12 is the highest valid order and 13 the first one outside.
  EXPECT_EXIT(Synch::lockOrder(Synch::kDefaultTableSize, 1),
              ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"QELbase Synchronization Error  order==13 count==13"});
}

}  // namespace
