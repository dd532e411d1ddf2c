/*
 * Exercises the thread pool from pool workers, plain threads and the thread that builds the pool,
 * which counts as its main thread. Posts made with runInMain or postToMain are queued, signalled
 * through waitForDelivery, and reach an action's handleMain when the main thread calls pump. The
 * tests use cancel() to end a run before they read what it recorded, and semaphores where two
 * threads must meet at a fixed point. A counter shared with the posted CountedData objects shows
 * when the pool has deleted them.
 */
#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/base/ThreadActionTestSupport.h"

namespace {

using qeltest::CountedData;
using qeltest::Delivery;
using qeltest::me;
using qeltest::ProbeAction;

// A bare action that keeps its listeners where the test can reach them.
class ListeningAction final : public ThreadPoolInterface::Action {
 public:
  int32_t handleMain(uint32_t code, ThreadPoolInterface::Data* data) override {
    std::lock_guard lock(m_mutex);
    // The data pointer is kept as a mere record. After a delivery that deletes its data it
    // dangles, so tests must not follow it.
    m_delivered.push_back({code, me(), data});
    return 0;
  }
  // Reached from runInMain, which several producer threads call at once in one test, so the list
  // is guarded by the mutex.
  int32_t addListener(ThreadPoolInterface::MainCallback* callback) override {
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(callback);
    return 0;
  }
  int32_t removeListener(ThreadPoolInterface::MainCallback* callback) override {
    std::lock_guard lock(m_mutex);
    auto found = std::find(m_listeners.begin(), m_listeners.end(), callback);
    // An unknown callback is reported with 1 and leaves the list as it was.
    if (found == m_listeners.end()) return 1;
    m_listeners.erase(found);
    return 0;
  }
  int32_t run(bool, ThreadPoolInterface*, ThreadPoolInterface::ThreadI*) override { return 0; }
  int32_t cancel() override { return 0; }

  // Returns a copy, so the caller can walk it without the lock. The callbacks themselves stay the
  // pool's concern and may be gone after a pump.
  std::vector<ThreadPoolInterface::MainCallback*> listeners() {
    std::lock_guard lock(m_mutex);
    return m_listeners;
  }
  std::vector<Delivery> delivered() {
    std::lock_guard lock(m_mutex);
    return m_delivered;
  }

 private:
  std::mutex m_mutex;
  std::vector<ThreadPoolInterface::MainCallback*> m_listeners;
  std::vector<Delivery> m_delivered;
};

class CountingPoster final : public PumpPoster {
 public:
  void deliveryQueued(MessagePumpHandle&) override { ++posted; }
  // Atomic because producers queue deliveries concurrently while the test thread reads the count.
  std::atomic<int32_t> posted{0};
};

TEST(ThreadPool, SeveralWorkersRunActionsAtOnce) {
  constexpr int32_t kActions = 4;
  ThreadPool pool;
  Semaphore arrived(0);
  Semaphore go(0);
  std::vector<std::unique_ptr<ProbeAction>> actions;
  for (int32_t i = 0; i < kActions; ++i) {
    actions.push_back(std::make_unique<ProbeAction>([&](ProbeAction&) {
      arrived.release(1);
      // Each run holds its worker here until four arrivals are in. A pool that ran the actions one
      // after another would never bring in the second.
      go.wait(-1);
      return 0;
    }));
    actions.back()->start(&pool);
  }
  // Every action arrives before any may go on: each has a worker of its own.
  for (int32_t i = 0; i < kActions; ++i) arrived.wait(-1);
  go.release(kActions);
  std::set<uint64_t> threads;
  for (auto& action : actions) {
    // Cancel comes before the read of ranOn, so the run is over when its thread id is taken.
    action->cancel();
    threads.insert(action->ranOn);
  }
  // The set merges equal ids, so a size of four means four different threads.
  EXPECT_EQ(threads.size(), size_t(kActions));
  EXPECT_EQ(threads.count(me()), 0u);
}

TEST(ThreadPool, DeliveriesFromSeveralThreadsRunOnTheMainThreadInTheirOrder) {
  constexpr uint32_t kProducers = 3;
  constexpr uint32_t kEach = 20;
  CountingPoster poster;
  ThreadPool pool(&poster);
  ListeningAction action;
  std::atomic<int32_t> deleted{0};
  std::vector<std::thread> producers;
  // A code carries its producer and its position: producer 2 posts its sixth item as 205. kEach
  // must not exceed 100, or the ranges of two producers would overlap.
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (uint32_t i = 0; i < kEach; ++i)
        pool.runInMain(&action, p * 100 + i, QEL_NEW CountedData(deleted), true);
    });
  }
  // One successful wait is expected for each post, 60 in all. This uses up the signals, which is
  // why the wait with no timeout at the end of the test must fail.
  for (uint32_t i = 0; i < kProducers * kEach; ++i) EXPECT_TRUE(pool.waitForDelivery(-1));
  for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(poster.posted, int32_t(kProducers * kEach));
  // Waiting delivers nothing: the data lives on until the pump.
  EXPECT_EQ(deleted, 0);

  pool.pump();
  const std::vector<Delivery> delivered = action.delivered();
  ASSERT_EQ(delivered.size(), size_t(kProducers * kEach));
  std::vector<uint32_t> next(kProducers, 0);
  for (const Delivery& delivery : delivered) {
    EXPECT_EQ(delivery.thread, me());
    const uint32_t producer = delivery.code / 100;
    // Order is promised within one producer, not between producers, so each has its own expected
    // position. Code 205 checks position 5 of producer 2.
    EXPECT_EQ(delivery.code % 100, next[producer]++);
  }
  EXPECT_EQ(deleted, int32_t(kProducers * kEach));
  EXPECT_TRUE(action.listeners().empty());
  EXPECT_FALSE(pool.waitForDelivery(0));
}

TEST(ThreadPool, ACancelledDeliveryIsNotDeliveredAndItsDataIsDeleted) {
  ThreadPool pool;
  ListeningAction action;
  std::atomic<int32_t> deleted{0};
  for (uint32_t code = 1; code <= 3; ++code)
    pool.runInMain(&action, code, QEL_NEW CountedData(deleted), true);
  // Nothing has been pumped, so the three listeners are still registered, in posting order; index
  // 1 is the delivery with code 2.
  std::vector<ThreadPoolInterface::MainCallback*> listeners = action.listeners();
  ASSERT_EQ(listeners.size(), 3u);
  EXPECT_EQ(listeners[1]->action(), &action);
  EXPECT_EQ(listeners[1]->code(), 2u);
  // The action forgets the callback before it is cancelled, so its list never keeps a cancelled
  // one.
  action.removeListener(listeners[1]);
  listeners[1]->cancel();
  EXPECT_EQ(deleted, 1);
  pool.pump();
  const std::vector<Delivery> delivered = action.delivered();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].code, 1u);
  EXPECT_EQ(delivered[1].code, 3u);
  EXPECT_EQ(deleted, 3);
}

TEST(ThreadPool, AWorkPostsThroughThePoolThatRunsIt) {
  ThreadPool pool;
  std::atomic<int32_t> deleted{0};
  ProbeAction action(
      [&](ProbeAction& self) { return self.postToMain(5, QEL_NEW CountedData(deleted), true, nullptr); });
  action.start(&pool);
  action.cancel();
  // The post came from a worker, so it stays queued even though the run has ended.
  EXPECT_TRUE(action.delivered().empty());
  EXPECT_TRUE(pool.waitForDelivery(-1));
  pool.pump();
  const std::vector<Delivery> delivered = action.delivered();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].code, 5u);
  EXPECT_EQ(delivered[0].thread, me());
  EXPECT_EQ(deleted, 1);
  // Once only.
  pool.pump();
  EXPECT_EQ(action.delivered().size(), 1u);
}

TEST(ThreadPool, DeletingTheActionBeforeThePumpWithdrawsItsDelivery) {
  ThreadPool pool;
  std::atomic<int32_t> deleted{0};
  auto action = std::make_unique<ProbeAction>(
      [&](ProbeAction& self) { return self.postToMain(5, QEL_NEW CountedData(deleted), true, nullptr); });
  action->start(&pool);
  action->cancel();
  // Destroying the action withdraws its queued delivery and deletes the data at once. Otherwise
  // the pump below would call into a dead object.
  action.reset();
  EXPECT_EQ(deleted, 1);
  pool.pump();
}

TEST(ThreadPool, AHandlerThatDeletesItsActionEndsTheDeliveryCleanly) {
  ThreadPool pool;
  std::atomic<int32_t> deleted{0};
  std::atomic<int32_t> handled{0};
  auto* action = QEL_NEW ProbeAction({}, [&](ProbeAction& self, uint32_t) {
    // Counted before the delete, because nothing belonging to the action may be used after it.
    ++handled;
    delete &self;
    return 0;
  });
  // The second delivery is withdrawn from the queue by the first one's handler.
  pool.runInMain(action, 1, QEL_NEW CountedData(deleted), true);
  pool.runInMain(action, 2, QEL_NEW CountedData(deleted), true);
  pool.pump();
  EXPECT_EQ(handled, 1);
  // One object belonged to the delivery under way, the other to the withdrawn one.
  EXPECT_EQ(deleted, 2);
}

TEST(ThreadPool, AnActionDeletedOnAnotherThreadOutlivesItsDeliveryUnderWay) {
  ThreadPool pool;
  Semaphore entered(0);
  Semaphore proceed(0);
  std::atomic<bool> destroyed{false};
  // Starts as true so that the test fails if the handler never stores a reading.
  std::atomic<bool> destroyedDuringDelivery{true};
  struct Probe final : ProbeAction {
    using ProbeAction::ProbeAction;
    std::atomic<bool>* destroyed = nullptr;
    ~Probe() override {
      // Has to precede the flag: the wait for a running delivery must happen here, since the base
      // destructor runs only after this body.
      endAction();
      *destroyed = true;
    }
  };
  auto* action = QEL_NEW Probe({}, [&](ProbeAction&, uint32_t) {
    entered.release(1);
    proceed.wait(-1);
    destroyedDuringDelivery = destroyed.load();
    return 0;
  });
  action->destroyed = &destroyed;
  pool.runInMain(action, 1, nullptr, false);
  std::thread deleter([&] {
    entered.wait(-1);
    // Released before the delete, because the delete may not finish until the handler returns; the
    // other order would deadlock.
    proceed.release(1);
    delete action;
  });
  pool.pump();
  deleter.join();
  EXPECT_FALSE(destroyedDuringDelivery);
  EXPECT_TRUE(destroyed);
}

TEST(ThreadPool, DeletingThePoolCancelsItsActionsAndDeliversTheirLastPosts) {
  for (int32_t round = 0; round < 10; ++round) {
    auto pool = std::make_unique<ThreadPool>();
    Semaphore started(0);
    ProbeAction action([&](ProbeAction& self) {
      started.release(1);
      // Keeps the run alive until the pool's destructor cancels it, so the post below is made
      // during shutdown.
      self.waitForCancel();
      return self.postToMain(1, nullptr, false, nullptr);
    });
    action.start(pool.get());
    // Half the rounds delete the pool before the worker can have begun the
    // run: it still runs the action handed to it.
    if (round % 2 == 0) started.wait(-1);
    // No pump can follow, so the destructor itself must finish the run and deliver its post on
    // this thread.
    pool.reset();
    EXPECT_EQ(action.runs, 1);
    const std::vector<Delivery> delivered = action.delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].code, 1u);
    EXPECT_EQ(delivered[0].thread, me());
    EXPECT_FALSE(action.isBusy());
  }
}

TEST(ThreadPool, KnowsItsMainThreadAndKeepsTheUserValue) {
  ThreadPool pool;
  EXPECT_TRUE(pool.isMainThread());
  // Starts as true, so the thread has to change it for the test to pass.
  bool elsewhere = true;
  std::thread([&] { elsewhere = pool.isMainThread(); }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(pool.userValue(), 0u);
  // Uses the upper 32 bits too, so a value cut to half its width would show.
  pool.setUserValue(0x123456789ABCDEF0u);
  EXPECT_EQ(pool.userValue(), 0x123456789ABCDEF0u);
}

// Installs a default pool for one test.
struct DefaultPool {
  // The pool is borrowed and must outlive this object. Declaring it first ensures that, as locals
  // are destroyed in reverse order.
  explicit DefaultPool(ThreadPoolInterface& pool) { setDefaultThreadPool(&pool); }
  ~DefaultPool() { setDefaultThreadPool(nullptr); }
};

TEST(ThreadPool, TheDefaultPoolRunsActionsStartedWithoutOne) {
  ThreadPool pool;
  DefaultPool installed(pool);
  ProbeAction action([](ProbeAction& self) { return self.postToMain(3, nullptr, false, nullptr); });
  action.start(nullptr);
  action.cancel();
  EXPECT_NE(action.ranOn, me());
  EXPECT_TRUE(action.delivered().empty());
  pool.pump();
  ASSERT_EQ(action.delivered().size(), 1u);
  // On the default pool's main thread a post is delivered at once.
  action.postToMain(4, nullptr, false, nullptr);
  // No pump ran since the last check, so the second delivery was made inside postToMain.
  const std::vector<Delivery> delivered = action.delivered();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].code, 4u);
}

}  // namespace
