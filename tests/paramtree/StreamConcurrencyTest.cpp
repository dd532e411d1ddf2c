/*
 * Sets six threads on one stream at a time and checks that the holder they share, its count and
 * the stream table stay consistent. The tests start their threads through onThreads, which returns
 * only after joining them, so the checks after it run alone. Mismatches are tallied in atomics
 * inside the threads and compared once at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "base/BinaryIO.h"
#include "paramtree/StreamAccessor.h"
#include "paramtree/StreamTable.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace {

using qeltest::bytesOf;
using qeltest::TestAccessor;
using qeltest::TrackedStream;

constexpr int kThreads = 6;
constexpr int kRounds = 400;

class StreamConcurrencyTest : public qeltest::StreamLibrary {};

template <class Work>
void onThreads(Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& thread : threads) thread.join();
}

// The count keeps falling to 0 while other threads look the stream up: a
// lookup must never hand out a holder whose last reference is being dropped.
TEST_F(StreamConcurrencyTest, BindingAndReleasingOneStreamFromManyThreads) {
  const std::string bytes = bytesOf(4 * kThreads);
  std::istringstream stream(bytes);
  std::atomic<int> wrongReads{0};
  onThreads([&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      // The accessor lives for one round, so each thread binds and lets go 400 times. Thread 2
      // expects bytes 8 to 11, which differ from those of the other threads.
      TestAccessor accessor(&stream, 4 * t, false);
      uint32_t value = 0;
      uint32_t expected = 0;
      std::memcpy(&expected, bytes.data() + 4 * t, 4);
      if (accessor.readAt(accessor.offset(), &value, 4) != 4 || value != expected) ++wrongReads;
    }
  });
  EXPECT_EQ(wrongReads.load(), 0);
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

TEST_F(StreamConcurrencyTest, CopiesOfOneAccessorOnManyThreads) {
  bool deleted = false;
  TestAccessor root(StreamPtr::newStream<TrackedStream>(&deleted, bytesOf(64)), 8, true);
  std::atomic<int> wrongHolders{0};
  onThreads([&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      TestAccessor copy(root);
      TestAccessor sharer;
      sharer.shareStream(copy);
      // Binding to the stream already held must keep the same holder and move only this accessor's
      // offset. The ownership argument alternates, yet the holder must still own its stream at the
      // end.
      sharer.setStream(root.streamPtr()->stream(), 4 * t, round % 2 == 0);
      if (copy.streamPtr() != sharer.streamPtr() || copy.offset() != 8) ++wrongHolders;
    }
  });
  EXPECT_EQ(wrongHolders.load(), 0);
  EXPECT_EQ(root.streamPtr()->count(), 1);
  EXPECT_TRUE(root.streamPtr()->owns());
  EXPECT_FALSE(deleted);
}

// While every thread holds its binding, the count is the number of bindings.
TEST_F(StreamConcurrencyTest, TheCountIsTheNumberOfBoundAccessors) {
  std::stringstream stream;
  std::atomic<int> bound{0};
  std::atomic<bool> done{false};
  onThreads([&](int t) {
    TestAccessor accessor(&stream, 0, false);
    ++bound;
    // No thread lets go before done is set, so once bound reaches 6 the count cannot drop during
    // the check. A fatal assertion there would return before setting done and leave the others
    // spinning.
    while (!done.load()) {
      // Thread 0 checks while the others still hold theirs.
      if (t == 0 && bound.load() == kThreads) {
        EXPECT_EQ(accessor.streamPtr()->count(), kThreads);
        done = true;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

}  // namespace
