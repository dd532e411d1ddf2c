#include "base/ThreadAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "base/ThreadPool.h"
#include "tests/base/ThreadActionTestSupport.h"

namespace {

using qeltest::CountedData;
using qeltest::me;
using qeltest::ProbeAction;

// Where an action runs: on a thread of its own or on a worker of a pool.
enum class Runner { kOwnThread, kPool };

class ThreadActionRun : public ::testing::TestWithParam<Runner> {
 protected:
  ThreadPoolInterface* pool() { return GetParam() == Runner::kPool ? &m_pool : nullptr; }

 private:
  ThreadPool m_pool;
};

INSTANTIATE_TEST_SUITE_P(Runners, ThreadActionRun, ::testing::Values(Runner::kOwnThread, Runner::kPool));

TEST_P(ThreadActionRun, RunsOffTheCallingThreadAndCanStartAgainOnceIdle) {
  ProbeAction action;
  for (int32_t round = 1; round <= 3; ++round) {
    action.start(pool());
    // A cancel right after the start waits for the run that the start assigned.
    action.cancel();
    EXPECT_EQ(action.runs, round);
    EXPECT_NE(action.ranOn, me());
    EXPECT_FALSE(action.isBusy());
  }
}

TEST_P(ThreadActionRun, StartingABusyActionDoesNothingAndCancelWakesTheWork) {
  Semaphore started(0);
  std::atomic<bool> returned{false};
  ProbeAction action([&](ProbeAction& self) {
    started.release(1);
    self.waitForCancel();
    returned = true;
    return 0;
  });
  action.start(pool());
  started.wait(-1);
  EXPECT_TRUE(action.isBusy());
  EXPECT_EQ(action.start(pool()), 0);
  action.cancel();
  EXPECT_TRUE(returned);
  EXPECT_EQ(action.runs, 1);
  EXPECT_FALSE(action.isBusy());
}

TEST_P(ThreadActionRun, EveryCancellerWaitsForTheEndOfTheRun) {
  Semaphore started(0);
  std::atomic<bool> returned{false};
  ProbeAction action([&](ProbeAction& self) {
    started.release(1);
    self.waitForCancel();
    returned = true;
    return 0;
  });
  action.start(pool());
  started.wait(-1);
  std::vector<std::thread> cancellers;
  std::atomic<int32_t> sawTheEnd{0};
  for (int i = 0; i < 3; ++i) {
    cancellers.emplace_back([&] {
      action.cancel();
      if (returned) ++sawTheEnd;
    });
  }
  for (std::thread& canceller : cancellers) canceller.join();
  EXPECT_EQ(sawTheEnd, 3);
}

// The work writes members of the derived class until it is cancelled, and
// once more on its way out; the derived destructor ends the action before
// those members go. Without that, ASan and TSan see the work write freed
// members, or call work() on an object that is no longer derived.
class SamplingAction final : public ThreadAction {
 public:
  explicit SamplingAction(Semaphore& started, std::atomic<int32_t>& cleanEnds)
      : m_started(started), m_cleanEnds(cleanEnds) {}
  ~SamplingAction() override {
    endAction();
    if (!isBusy() && !m_samples.empty() && m_samples.back() == -1) ++m_cleanEnds;
  }

 protected:
  int32_t work() override {
    m_started.release(1);
    for (int32_t n = 0; !isCancelRequested(); ++n) {
      m_samples.push_back(n);
      m_text.assign(16, char('a' + n % 26));
      monitor().wait(1, 0);
    }
    m_samples.push_back(-1);
    return 0;
  }

 private:
  Semaphore& m_started;
  std::atomic<int32_t>& m_cleanEnds;
  QELbase::Vector<int32_t> m_samples;
  std::string m_text;
};

TEST_P(ThreadActionRun, DeletingARunningActionEndsTheWorkBeforeTheDerivedMembersGo) {
  constexpr int32_t kRounds = 20;
  std::atomic<int32_t> cleanEnds{0};
  for (int32_t round = 0; round < kRounds; ++round) {
    Semaphore started(0);
    auto action = std::make_unique<SamplingAction>(started, cleanEnds);
    action->start(pool());
    // Half the rounds delete the action before its run can have begun.
    if (round % 2 == 0) started.wait(-1);
    action.reset();
  }
  EXPECT_EQ(cleanEnds, kRounds);
}

TEST(ThreadAction, APostFromTheWorkWithoutAPoolIsDroppedAndItsDataDeleted) {
  std::atomic<int32_t> deleted{0};
  CountedData kept(deleted);
  ProbeAction action([&](ProbeAction& self) {
    return self.postToMain(1, QEL_NEW CountedData(deleted), true, nullptr) +
           self.postToMain(2, &kept, false, nullptr);
  });
  action.start(nullptr);
  action.cancel();
  EXPECT_TRUE(action.delivered().empty());
  EXPECT_EQ(deleted, 1);
}

// Offers every action to nobody.
class RefusingPool final : public ThreadPoolInterface {
 public:
  bool isMainThread() override { return false; }
  int32_t runInMain(Action*, uint32_t, Data*, bool) override {
    ++queued;
    return 0;
  }
  int32_t run(Action*) override {
    ++offered;
    return 1;
  }
  std::atomic<int32_t> offered{0};
  std::atomic<int32_t> queued{0};
};

TEST(ThreadAction, APoolThatRefusesLeavesTheActionToItsOwnThread) {
  RefusingPool refusing;
  ProbeAction action([](ProbeAction& self) { return self.postToMain(1, nullptr, false, nullptr); });
  action.start(&refusing);
  action.cancel();
  EXPECT_EQ(refusing.offered, 1);
  EXPECT_EQ(action.runs, 1);
  EXPECT_NE(action.ranOn, me());
  // The refusing pool is not the running one, so the post has no pool.
  EXPECT_EQ(refusing.queued, 0);
  EXPECT_TRUE(action.delivered().empty());
}

TEST(ThreadAction, CancellingAnIdleActionReturnsAtOnce) {
  ProbeAction action([](ProbeAction& self) { return self.isCancelRequested() ? 1 : 0; });
  action.cancel();
  // No cancel request is left behind for the next run.
  EXPECT_EQ(action.run(true, nullptr, nullptr), 0);
}

TEST(ThreadAction, ASynchronousRunDeliversAtOnceOnTheCallingThread) {
  std::atomic<int32_t> deleted{0};
  std::atomic<int32_t> deletedDuringDelivery{-1};
  ProbeAction action(
      [&](ProbeAction& self) {
        // A cancel during a synchronous run does nothing: the caller runs the work.
        self.cancel();
        return self.postToMain(7, QEL_NEW CountedData(deleted), true, nullptr);
      },
      [&](ProbeAction&, uint32_t) {
        deletedDuringDelivery = deleted.load();
        return 42;
      });
  EXPECT_EQ(action.run(true, nullptr, nullptr), 42);
  const std::vector<qeltest::Delivery> delivered = action.delivered();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].code, 7u);
  EXPECT_EQ(delivered[0].thread, me());
  EXPECT_EQ(deletedDuringDelivery, 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(action.isBusy());
}

// A main-thread callback that only notes its withdrawal.
class NotedCallback final : public ThreadPoolInterface::MainCallback {
 public:
  NotedCallback(std::string name, std::vector<std::string>& withdrawn)
      : m_name(std::move(name)), m_withdrawn(withdrawn) {}
  ThreadPoolInterface::Action* action() override { return nullptr; }
  void cancel() override { m_withdrawn.push_back(m_name); }
  uint32_t code() override { return 0; }
  ThreadPoolInterface::Data* data() override { return nullptr; }

 private:
  std::string m_name;
  std::vector<std::string>& m_withdrawn;
};

TEST(ThreadAction, DestructionWithdrawsTheListenersOldestFirst) {
  std::vector<std::string> withdrawn;
  NotedCallback a("a", withdrawn);
  NotedCallback b("b", withdrawn);
  NotedCallback never("never", withdrawn);
  {
    ProbeAction action;
    action.addListener(&a);
    action.addListener(&b);
    action.addListener(&a);
    // The first occurrence goes; an absent callback is ignored.
    action.removeListener(&a);
    action.removeListener(&never);
  }
  EXPECT_EQ(withdrawn, (std::vector<std::string>{"b", "a"}));
}

class ThreadActionLog : public ::testing::Test {
 protected:
  void SetUp() override {
    QELbase::Synch::initMonitors(true);
    m_log = std::make_unique<QELbase::ErrorLog>();
    QELbase::errorLog = m_log.get();
  }
  void TearDown() override {
    QELbase::errorLog = nullptr;
    m_log.reset();
    QELbase::Synch::initMonitors(false);
  }
  std::string logged() {
    const TLabel& text = m_log->text();
    std::string out;
    for (int32_t i = 0; i < text.length(); ++i) out += char(text.charAt(i));
    return out;
  }

 private:
  std::unique_ptr<QELbase::ErrorLog> m_log;
};

TEST_F(ThreadActionLog, AWorkThatThrowsEndsItsRunWithTheFailureResult) {
  ProbeAction action([](ProbeAction&) -> int32_t { throw std::bad_alloc(); });
  EXPECT_EQ(action.run(true, nullptr, nullptr), ThreadAction::kWorkFailed);
  // On a thread of its own the run ends as well, and the thread with it.
  action.start(nullptr);
  action.cancel();
  EXPECT_FALSE(action.isBusy());
  EXPECT_EQ(action.runs, 2);
  EXPECT_NE(logged().find("ThreadAction::run:  std::bad_alloc"), std::string::npos) << logged();
}

}  // namespace
