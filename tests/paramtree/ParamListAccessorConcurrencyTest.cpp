// The state that the accessors of a stream share (the live accessors, the
// edit generation and the cache of parsed indexes) sits in one process-wide
// table: files used on different threads, and readers of one file on
// several threads, must not disturb each other.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

constexpr int kThreads = 6;
constexpr int kRounds = 60;

class AccessorConcurrencyTest : public Library {};

template <class Work>
void onThreads(Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& thread : threads) thread.join();
}

Bytes tree() {
  return contentFile(
      indexed({listChild("a", {intChild("x", 1), listChild("b", {intChild("y", 2)})}), intChild("c", 3)}));
}

TEST_F(AccessorConcurrencyTest, EachThreadEditsAFileOfItsOwn) {
  std::atomic<int> wrong{0};
  onThreads([&](int t) {
    std::stringstream file = memoryStream(tree());
    ParamListAccessor root(&file, 8, 11, false);
    for (int round = 0; round < kRounds; ++round) {
      const std::string name = "a/b/n" + std::to_string(round);
      if (!addInt(root, name, t * 1000 + round) || intAt(root, name) != t * 1000 + round) ++wrong;
      if (intAt(root, "a/b/y") != 2 || intAt(root, "c") != 3) ++wrong;
      if (round % 3 == 0 && !removeAt(root, name)) ++wrong;
    }
    const Bytes bytes = bytesOf(file);
    if (!checkLayout(bytes, 8, bytes.size()).empty()) ++wrong;
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AccessorConcurrencyTest, ThreadsReadOneFileThroughAccessorsOfTheirOwn) {
  std::stringstream file = memoryStream(tree());
  std::atomic<int> wrong{0};
  onThreads([&](int) {
    for (int round = 0; round < kRounds; ++round) {
      ParamListAccessor root(&file, 8, 11, false);
      if (intAt(root, "a/b/y") != 2 || intAt(root, "a/x") != 1 || root.count() != 2) ++wrong;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
