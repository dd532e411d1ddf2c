#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/Monitor.h"

namespace {

// Long enough never to expire in a passing run; a wait that should return at
// once but hangs fails the test instead of blocking it.
constexpr int32_t kNoExpiry = 20000;

TEST(Monitor, EnterIsRecursiveAndLeaveCountsLevels) {
  Monitor monitor;
  EXPECT_EQ(monitor.owner(), 0u);
  EXPECT_EQ(monitor.enter(0), 0);
  EXPECT_EQ(monitor.owner(), 0u);
  EXPECT_EQ(monitor.enter(2), 2);
  EXPECT_EQ(monitor.enter(1), 1);
  EXPECT_TRUE(monitor.isOwnedByMe());
  EXPECT_NE(monitor.owner(), 0u);
  EXPECT_EQ(monitor.leave(0), 0);
  EXPECT_EQ(monitor.leave(1), 1);
  EXPECT_TRUE(monitor.isOwnedByMe());
  EXPECT_EQ(monitor.leave(2), 2);
  EXPECT_EQ(monitor.owner(), 0u);
  EXPECT_EQ(monitor.leave(1), 0);
}

TEST(Monitor, LeaveReleasesEveryLevelForNegativeOrTooManyLevels) {
  Monitor monitor;
  for (int32_t n : {-1, 5}) {
    monitor.enter(3);
    EXPECT_EQ(monitor.leave(n), 3) << n;
    EXPECT_EQ(monitor.owner(), 0u) << n;
  }
}

TEST(Monitor, OtherThreadsCanNeitherLeaveNorSignal) {
  Monitor monitor;
  monitor.enter(1);
  std::thread other([&] {
    EXPECT_FALSE(monitor.isOwnedByMe());
    EXPECT_EQ(monitor.leave(-1), 0);
    EXPECT_FALSE(monitor.wait(0, 0));
    monitor.signal(0);
  });
  other.join();
  EXPECT_TRUE(monitor.isOwnedByMe());
  // The stranger's signal was not remembered.
  EXPECT_FALSE(monitor.wait(0, 10));
  monitor.leave(1);
}

TEST(Monitor, EnterWaitsForTheOwner) {
  Monitor monitor;
  std::atomic<bool> released{false};
  std::atomic<bool> entered{false};
  monitor.enter(1);
  std::thread other([&] {
    monitor.enter(1);
    entered = true;
    EXPECT_TRUE(released.load());
    monitor.leave(1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  released = true;
  monitor.leave(1);
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(Monitor, WaitRejectsStrangersAndNegativeConditions) {
  Monitor monitor;
  EXPECT_FALSE(monitor.wait(0, 0));
  monitor.enter(1);
  EXPECT_FALSE(monitor.wait(-1, 0));
  monitor.leave(1);
}

TEST(Monitor, SignalWithNobodyWaitingIsRemembered) {
  Monitor monitor;
  monitor.enter(1);
  monitor.signal(0);
  monitor.signal(0);
  EXPECT_TRUE(monitor.wait(0, kNoExpiry));
  EXPECT_TRUE(monitor.wait(0, kNoExpiry));
  EXPECT_FALSE(monitor.wait(0, 10));
  monitor.leave(1);
}

TEST(Monitor, BroadcastDropsRememberedSignals) {
  Monitor monitor(2);
  monitor.enter(1);
  monitor.signal(0);
  monitor.signal(1);
  monitor.broadcast(0);
  EXPECT_FALSE(monitor.wait(0, 10));
  EXPECT_TRUE(monitor.wait(1, kNoExpiry));
  monitor.signal(1);
  monitor.broadcast(-1);
  EXPECT_FALSE(monitor.wait(1, 10));
  monitor.leave(1);
}

TEST(Monitor, WaitGrowsTheConditions) {
  Monitor monitor;
  EXPECT_EQ(monitor.conditionCount(), 0);
  monitor.enter(1);
  EXPECT_FALSE(monitor.wait(5, 0));
  EXPECT_EQ(monitor.conditionCount(), 6);
  monitor.leave(1);
}

TEST(Monitor, SetConditionCountKeepsTheFirstConditions) {
  Monitor monitor(4);
  monitor.enter(1);
  monitor.signal(1);
  monitor.setConditionCount(2);
  EXPECT_EQ(monitor.conditionCount(), 2);
  EXPECT_TRUE(monitor.wait(1, kNoExpiry));
  monitor.setConditionCount(0);
  EXPECT_EQ(monitor.conditionCount(), 0);
  monitor.setConditionCount(3);
  EXPECT_EQ(monitor.conditionCount(), 3);
  monitor.leave(1);
}

TEST(Monitor, CopyHasItsOwnLockAndAsManyConditions) {
  Monitor source(3);
  source.enter(1);
  Monitor copy(source);
  EXPECT_EQ(copy.conditionCount(), 3);
  EXPECT_EQ(copy.owner(), 0u);
  source.leave(1);
}

TEST(Monitor, WaitGivesUpEveryLevelAndTakesThemBack) {
  Monitor monitor;
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    monitor.enter(3);
    waiting = true;
    EXPECT_TRUE(monitor.wait(0, kNoExpiry));
    EXPECT_EQ(monitor.leave(-1), 3);
  });
  while (!waiting) std::this_thread::yield();
  // Entering succeeds only once the waiter has given up all three levels.
  monitor.enter(1);
  monitor.signal(0);
  monitor.leave(1);
  waiter.join();
}

TEST(Monitor, BroadcastWakesEveryWaiter) {
  Monitor monitor;
  std::atomic<int> waiting{0};
  std::atomic<int> woken{0};
  std::thread waiters[3];
  for (auto& t : waiters) {
    t = std::thread([&] {
      monitor.enter(1);
      ++waiting;
      if (monitor.wait(0, kNoExpiry)) ++woken;
      monitor.leave(1);
    });
  }
  for (;;) {
    monitor.enter(1);
    // Every waiter has given up the lock once it counts itself and the
    // monitor is free again: all three are inside wait.
    if (waiting == 3) break;
    monitor.leave(1);
    std::this_thread::yield();
  }
  monitor.broadcast(0);
  monitor.leave(1);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
}

// A signal given while the waiter's time-out expires, with the monitor held
// by the signaller, reaches the waiter or stays counted for the next wait,
// never both.
TEST(Monitor, SignalAtTheTimeOutIsCountedOnce) {
  for (int round = 0; round < 5; ++round) {
    Monitor monitor;
    std::atomic<bool> entered{false};
    bool signalled = false;
    std::thread waiter([&] {
      monitor.enter(1);
      entered = true;
      signalled = monitor.wait(0, 5);
      monitor.leave(1);
    });
    while (!entered) std::this_thread::yield();
    monitor.enter(1);
    // Holding the lock past the waiter's time-out, so that the waiter has
    // timed out and waits for the lock when the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    monitor.signal(0);
    monitor.leave(1);
    waiter.join();
    monitor.enter(1);
    int count = signalled ? 1 : 0;
    for (int i = 0; i < 2; ++i) count += monitor.wait(0, 10) ? 1 : 0;
    monitor.leave(1);
    EXPECT_EQ(count, 1) << "round " << round;
  }
}

}  // namespace
