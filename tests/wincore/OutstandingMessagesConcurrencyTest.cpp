/*
 * Checks a table that issues a ticket for each added message and returns the message only for the
 * right ticket and target. The test messages count their own deletions, which shows whether a
 * message was lost or deleted twice. The last test makes the same calls from several threads at
 * once.
 */
#include "win/OutstandingMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using QELwin::OutstandingMessages;
using QELwin::PendingMessage;

// The counter is atomic because messages die on several threads in the last test; it must outlive
// every message that points to it.
struct Counted : PendingMessage {
  Counted(uint64_t target, std::atomic<int>* gone) : PendingMessage(target), deleted(gone) {}
  ~Counted() override { ++*deleted; }
  std::atomic<int>* deleted;
};

TEST(OutstandingMessagesConcurrencyTest, OnlyOutstandingTicketsOfTheTargetAreTaken) {
  OutstandingMessages table;
  std::atomic<int> deleted{0};
  const uint64_t ticket = table.add(new Counted(7, &deleted));
  ASSERT_NE(ticket, 0u);
  EXPECT_EQ(table.take(ticket, 8), nullptr);       // another window
  EXPECT_EQ(table.take(ticket + 1, 7), nullptr);   // never issued
  // A successful take passes ownership to the caller, hence the delete below.
  PendingMessage* m = table.take(ticket, 7);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(table.take(ticket, 7), nullptr);       // posted twice, carried out once
  delete m;
  // Ticket 0 stands for "nothing added".
  EXPECT_EQ(table.add(nullptr), 0u);
  EXPECT_EQ(deleted, 1);
}

TEST(OutstandingMessagesConcurrencyTest, DroppingAWindowDeletesOnlyItsMessages) {
  OutstandingMessages table;
  std::atomic<int> deleted{0};
  table.add(new Counted(1, &deleted));
  const uint64_t other = table.add(new Counted(2, &deleted));
  table.add(new Counted(1, &deleted));
  EXPECT_EQ(table.dropFor(1), 2);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(table.count(), 1);
  delete table.take(other, 2);
  EXPECT_EQ(table.count(), 0);
}

TEST(OutstandingMessagesConcurrencyTest, PostersTakersAndDropsOnManyThreads) {
  OutstandingMessages table;
  std::atomic<int> deleted{0};
  std::atomic<int> taken{0};
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Threads 0 and 2 share target 0, and 1 and 3 share target 1. One thread's drop can thus
        // delete a message another has just added, and that take then gives null.
        const uint64_t target = uint64_t(t % 2);
        const uint64_t ticket = table.add(new Counted(target, &deleted));
        if (i % 3 == 0) {
          table.dropFor(target);
        } else if (PendingMessage* m = table.take(ticket, target)) {
          ++taken;
          delete m;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  table.dropFor(0);
  table.dropFor(1);
  EXPECT_EQ(table.count(), 0);
  // Exactly 2000: fewer would mean a leak, more a double delete.
  EXPECT_EQ(deleted, kThreads * kEach);
  // The interleaving decides how many takes succeed, so no exact number can be expected.
  EXPECT_GT(taken, 0);
}

}  // namespace
