/*
 * Exercises a counting semaphore whose waits take a time limit: 0 tries once, a positive limit
 * gives up in the end, and -1 waits until a release. The last two tests pass the maximum count,
 * which ends the process, so they run in a child process and are judged by its exit code and log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Semaphore.h"
#include "tests/base/FatalExitTestSupport.h"

namespace {

TEST(Semaphore, CountsReleasesAndWaits) {
  Semaphore semaphore(2);
  EXPECT_TRUE(semaphore.wait(0));
  EXPECT_TRUE(semaphore.wait(0));
  EXPECT_FALSE(semaphore.wait(0));
  EXPECT_FALSE(semaphore.wait(10));

  // Counts of zero or less add nothing, so the next wait still fails.
  semaphore.release(0);
  semaphore.release(-3);
  EXPECT_FALSE(semaphore.wait(0));

  semaphore.release(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(semaphore.wait(0));
  EXPECT_FALSE(semaphore.wait(0));
}

TEST(Semaphore, CopyStartsFromTheInitialCount) {
  Semaphore source(1);
  ASSERT_TRUE(source.wait(0));
  // The source stands at 0 here, yet the copy starts at 1, with a count of its own.
  Semaphore copy(source);
  EXPECT_EQ(copy.initialCount(), 1u);
  EXPECT_TRUE(copy.wait(0));
  EXPECT_FALSE(source.wait(0));
}

TEST(Semaphore, WaiterWithoutLimitWakesOnRelease) {
  Semaphore semaphore(0);
  std::atomic<int> taken{0};
  std::thread waiter([&] {
    for (int i = 0; i < 3; ++i) {
      semaphore.wait(-1);
      ++taken;
    }
  });
  // 1 + 2 matches the waiter's three waits, whether each release comes before or after the wait it
  // serves.
  semaphore.release(1);
  semaphore.release(2);
  waiter.join();
  EXPECT_EQ(taken.load(), 3);
  EXPECT_FALSE(semaphore.wait(0));
}

TEST(Semaphore, MaximumCountIsReachable) {
  Semaphore semaphore(Semaphore::kMaximum - 1);
  semaphore.release(1);
  EXPECT_TRUE(semaphore.wait(0));
}

TEST(SemaphoreDeathTest, InitialCountAboveTheMaximumEndsTheProcess) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  EXPECT_EXIT(Semaphore(Semaphore::kMaximum + 1), ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"Semaphore::Semaphore:  initial count 65536 above the maximum 65535"});
}

TEST(SemaphoreDeathTest, ReleaseAboveTheMaximumEndsTheProcess) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  Semaphore semaphore(Semaphore::kMaximum);
  EXPECT_EXIT(semaphore.release(1), ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  EXPECT_EQ(qeltest::exitLogMessages(folder.logFile()),
            std::vector<std::string>{"Semaphore::release:  count above the maximum 65535"});
}

}  // namespace
