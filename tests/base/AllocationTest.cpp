/*
 * Exercises the replaceable allocate and free pair behind object creation, release and container
 * storage. The fixture installs two functions that log their calls in a vector and pass the work
 * on to the built-in pair; after the test it puts the built-in pair back. The tests compare the
 * log with what they did: order, block, file and line. One test outside the fixture installs an
 * allocator that returns null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Allocation.h"

namespace {

struct HookCall {
  bool isFree;
  void* block;
  std::string file;
  int32_t line;
};

// Hooks are plain functions with no context argument, so they reach the running fixture's log
// through this pointer. While it is null they forward without logging.
std::vector<HookCall>* gCalls = nullptr;

void* countingAllocate(uint64_t size, const char* file, int32_t line) {
  void* block = QELbase::defaultAllocate(size, file, line);
  if (gCalls) gCalls->push_back({false, block, file, line});
  return block;
}

void countingFree(void* block, const char* file, int32_t line) {
  if (gCalls) gCalls->push_back({true, block, file, line});
  QELbase::defaultFree(block, file, line);
}

class AllocationHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = &calls;
    QELbase::setAllocationHooks(&countingAllocate, &countingFree);
  }
  // The built-in pair returns before the pointer is cleared. The log is a fixture member and dies
  // after this, so a pointer left set would dangle.
  void TearDown() override {
    QELbase::setAllocationHooks(nullptr, nullptr);
    gCalls = nullptr;
  }
  std::vector<HookCall> calls;
};

struct Widget final : QELapi::BaseObject, QELbase::Allocated {
  explicit Widget(int* destroyedCount) : destroyed(destroyedCount) {}
  ~Widget() { ++*destroyed; }
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  int* destroyed;
};

TEST_F(AllocationHooks, ObjectCreationPassesFileAndLine) {
  int destroyed = 0;
  // Names the line directly below, so nothing may be put between this line and the QEL_NEW
  // expression.
  const int32_t line = __LINE__ + 1;
  Widget* w = QEL_NEW Widget(&destroyed);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].isFree);
  EXPECT_EQ(calls[0].file, "AllocationTest.cpp");
  EXPECT_EQ(calls[0].line, line);

  QELbase::destroy(w);
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].isFree);
  EXPECT_EQ(calls[1].block, calls[0].block);
  EXPECT_EQ(calls[1].file, "NO_FILE");
  EXPECT_EQ(calls[1].line, 0);
}

TEST_F(AllocationHooks, DestroyWithoutFreeFlagKeepsTheBlock) {
  int destroyed = 0;
  // Stack storage must not reach the free hook: with flags 0 only the destructor may run, which
  // the empty log confirms.
  alignas(Widget) unsigned char storage[sizeof(Widget)];
  Widget* w = new (static_cast<void*>(storage)) Widget(&destroyed);
  EXPECT_EQ(static_cast<void*>(w), static_cast<void*>(storage));
  w->destroy(0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(AllocationHooks, ReleasingNullReachesTheHook) {
  QELbase::release(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].isFree);
  EXPECT_EQ(calls[0].block, nullptr);
  EXPECT_EQ(calls[0].file, "NO_FILE");
  EXPECT_EQ(calls[0].line, 0);
}

TEST_F(AllocationHooks, ContainersAllocateThroughTheHooks) {
  {
    QELbase::Vector<int> v(100, 7);
    EXPECT_EQ(v[99], 7);
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].isFree);
  EXPECT_TRUE(calls[1].isFree);
  EXPECT_EQ(calls[1].block, calls[0].block);
}

TEST_F(AllocationHooks, NullArgumentsRestoreTheBuiltInPair) {
  QELbase::setAllocationHooks(nullptr, nullptr);
  EXPECT_EQ(QELbase::allocationHook(), &QELbase::defaultAllocate);
  EXPECT_EQ(QELbase::freeHook(), &QELbase::defaultFree);
  QELbase::release(QELbase::allocate(16));
  EXPECT_TRUE(calls.empty());
}

void* failingAllocate(uint64_t, const char*, int32_t) { return nullptr; }

TEST(AllocationFailure, ThrowingAndNullForms) {
  QELbase::setAllocationHooks(&failingAllocate, nullptr);
  EXPECT_THROW(QELbase::allocate(8), std::bad_alloc);
  EXPECT_EQ(QELbase::tryAllocate(8), nullptr);
  int destroyed = 0;
  EXPECT_EQ(QEL_NEW_NOTHROW Widget(&destroyed), nullptr);
  // There is no fixture to restore the pair here, and a failing allocator left installed would
  // break later tests.
  QELbase::setAllocationHooks(nullptr, nullptr);
}

}  // namespace
