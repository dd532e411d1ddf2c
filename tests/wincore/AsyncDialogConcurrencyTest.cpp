/*
 * Takes AsyncDialog through its life with a dialog that merely waits: LatchDialog::work blocks in
 * a Latch until the test answers or the end is requested. Without a pool this happens on the
 * calling thread inside show(); with one, on a worker, and the report reaches the owner when the
 * test pumps the pool. Both threads meet in the Latch, whose flags share one mutex. The dialog
 * holds a plain reference to the Latch, so a test waits for g_deleted before its Latch goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ThreadPool.h"
#include "win/AsyncDialog.h"

namespace {

using QELwin::AsyncDialog;
using QELwin::AsyncDlgCallback;

// What a system dialog does, by hand: it opens, waits for an answer or an
// end, and says so. Every wait is bounded, so a lost wake-up fails the test.
class Latch {
 public:
  static constexpr auto kBound = std::chrono::seconds(10);

  // Before the dialog opens; with gated set, it waits for openGate().
  void waitForGate() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, kBound, [&] { return !gated || m_gateOpen; });
  }
  void openGate() { change([&] { m_gateOpen = true; }); }
  // The dialog's loop: the answer, or 0 when it was ended.
  int32_t openAndWait(const std::function<bool()>& endRequested, int32_t answer) {
    change([&] { m_open = true; });
    // Called without the mutex held: the hook may delete the owner, and the cancel that follows
    // comes back through end(), which locks the same non-recursive mutex.
    if (onOpen) onOpen();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested once before the first wait, so an end asked for before opening is
    // noticed at once.
    m_cv.wait_for(lock, kBound, [&] { return m_answered || m_ended || endRequested(); });
    m_open = false;
    // An end outranks an answer, and a wait that runs out also gives 0.
    return m_answered && !m_ended ? answer : 0;
  }
  void answer() { change([&] { m_answered = true; }); }
  void end() { change([&] { m_ended = m_endAsked = true; }); }

  // m_open falls again when the dialog closes, so this has to be asked before the dialog is
  // answered or ended.
  bool waitOpen() { return waitFor([&] { return m_open; }); }
  bool waitEndAsked() { return waitFor([&] { return m_endAsked; }); }
  bool endAsked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endAsked;
  }

  bool gated = false;
  std::function<void()> onOpen;
  // The dialog that runs, once it runs.
  std::atomic<AsyncDialog*> dialog{nullptr};

 private:
  template <class F>
  void change(F f) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      f();
    }
    // Threads wait for different conditions on this one variable; waking a single thread could
    // pick one whose condition is still false.
    m_cv.notify_all();
  }
  template <class F>
  bool waitFor(F f) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, kBound, f);
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_gateOpen = false;
  bool m_open = false;
  bool m_answered = false;
  bool m_ended = false;
  bool m_endAsked = false;
};

std::atomic<int> g_deleted{0};

class LatchDialog final : public AsyncDialog {
 public:
  static int32_t show(AsyncDlgCallback* owner, bool cancelWithOwner, ThreadPoolInterface* pool, Latch& latch,
                      int32_t answer) {
    return (QEL_NEW LatchDialog(latch, answer))->launch(owner, cancelWithOwner, pool);
  }
  ~LatchDialog() override {
    // Runs here while m_latch and this class's overrides still exist; in the base destructor both
    // would be gone.
    endAction();
    ++g_deleted;
  }

 protected:
  int32_t work() override {
    // Published before the dialog opens, so a test that has seen waitOpen() succeed can use the
    // pointer.
    m_latch.dialog = this;
    const MonitorReleased released(monitor());
    m_latch.waitForGate();
    // The answer travels in m_result, which the owner reads back through getResult(); the 0
    // returned below is not the answer.
    m_result = m_latch.openAndWait([this] { return endRequested(); }, m_answer);
    return 0;
  }
  void endOpenDialog() override { m_latch.end(); }

 private:
  LatchDialog(Latch& latch, int32_t answer) : m_latch(latch), m_answer(answer) {}
  Latch& m_latch;
  int32_t m_answer;
};

struct Owner : AsyncDlgCallback {
  void dialogDone(AsyncDialog* dialog, int32_t result) override {
    heard.push_back(result);
    resultsRead.push_back(dialog->getResult());
  }
  std::vector<int32_t> heard;
  std::vector<int32_t> resultsRead;
};

struct AsyncDialogTest : ::testing::Test {
  void SetUp() override { g_deleted = 0; }
  // Runs the pool's deliveries until the condition holds; bounded.
  bool pumpUntil(ThreadPool& pool, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + Latch::kBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pool.waitForDelivery(20);
      pool.pump();
    }
    return true;
  }
};

TEST_F(AsyncDialogTest, WithoutAPoolTheOwnerHearsTheAnswerBeforeShowReturnsIt) {
  Owner owner;
  Latch latch;
  // Answered in advance, since show() blocks this thread and no other thread is there to do it
  // later.
  latch.answer();
  EXPECT_EQ(LatchDialog::show(&owner, true, nullptr, latch, 6), 6);
  EXPECT_EQ(owner.heard, std::vector<int32_t>{6});
  EXPECT_EQ(owner.resultsRead, std::vector<int32_t>{6});
  EXPECT_EQ(owner.pendingCount(), 0u);
  EXPECT_EQ(g_deleted, 1);
}

TEST_F(AsyncDialogTest, OnAPoolTheAnswerArrivesLaterOnTheMainThread) {
  ThreadPool pool;
  Owner owner;
  Latch latch;
  EXPECT_EQ(LatchDialog::show(&owner, false, &pool, latch, 7), 0);
  ASSERT_TRUE(latch.waitOpen());
  EXPECT_EQ(owner.pendingCount(), 1u);
  pool.pump();
  EXPECT_TRUE(owner.heard.empty());
  latch.answer();
  ASSERT_TRUE(pumpUntil(pool, [&] { return g_deleted == 1; }));
  EXPECT_EQ(owner.heard, std::vector<int32_t>{7});
  EXPECT_EQ(owner.pendingCount(), 0u);
}

TEST_F(AsyncDialogTest, AnOwnerGoingFirstHearsNothingAndEndsOnlyTheDialogsMadeToEndWithIt) {
  for (const bool cancelWithOwner : {true, false}) {
    SCOPED_TRACE(cancelWithOwner);
    g_deleted = 0;
    ThreadPool pool;
    Latch latch;
    std::vector<int32_t> heard;
    {
      Owner owner;
      LatchDialog::show(&owner, cancelWithOwner, &pool, latch, 6);
      ASSERT_TRUE(latch.waitOpen());
      heard = owner.heard;
    }
    if (cancelWithOwner) {
      EXPECT_TRUE(latch.waitEndAsked());
    } else {
      EXPECT_FALSE(latch.endAsked());
      latch.answer();
    }
    ASSERT_TRUE(pumpUntil(pool, [&] { return g_deleted == 1; }));
    EXPECT_TRUE(heard.empty());
  }
}

TEST_F(AsyncDialogTest, ACancelBeforeTheDialogOpensEndsItAsItOpens) {
  ThreadPool pool;
  Latch latch;
  // The worker is held before opening, so the owner's going below cancels a dialog that is not
  // open yet. No answer is given, so the end alone can finish it.
  latch.gated = true;
  // The gate opens only once the cancel has asked for the end.
  std::thread gatekeeper([&] {
    latch.waitEndAsked();
    latch.openGate();
  });
  {
    Owner owner;
    LatchDialog::show(&owner, true, &pool, latch, 6);
  }
  gatekeeper.join();
  ASSERT_TRUE(pumpUntil(pool, [&] { return g_deleted == 1; }));
}

TEST_F(AsyncDialogTest, ASynchronousDialogWhoseOwnerGoesWhileItIsOpenAnswersZeroToNoOne) {
  Latch latch;
  auto* owner = new Owner;
  // The owner goes inside show(), on the same thread, so nothing may touch it afterwards; the call
  // still returns, with 0, and the dialog is deleted.
  latch.onOpen = [&] { delete owner; };
  EXPECT_EQ(LatchDialog::show(owner, true, nullptr, latch, 6), 0);
  EXPECT_EQ(g_deleted, 1);
}

TEST_F(AsyncDialogTest, CancelAllWithoutCancellingOnlyDetaches) {
  ThreadPool pool;
  Owner first, second;
  Latch a, b;
  LatchDialog::show(&first, true, &pool, a, 1);
  LatchDialog::show(&first, true, &pool, b, 2);
  ASSERT_TRUE(a.waitOpen());
  ASSERT_TRUE(b.waitOpen());
  EXPECT_EQ(first.pendingCount(), 2u);
  // Both were launched with cancelWithOwner set, yet false here leaves them open: they still need
  // their answers to finish, and first no longer hears of them.
  first.cancelAll(false);
  EXPECT_EQ(first.pendingCount(), 0u);
  a.answer();
  b.answer();
  ASSERT_TRUE(pumpUntil(pool, [&] { return g_deleted == 2; }));
  EXPECT_TRUE(first.heard.empty());
  EXPECT_TRUE(second.heard.empty());
}

TEST_F(AsyncDialogTest, SetOwnerMovesThePendingEntryAndTheReport) {
  ThreadPool pool;
  Owner first, second;
  Latch latch;
  LatchDialog::show(&first, false, &pool, latch, 3);
  ASSERT_TRUE(latch.waitOpen());
  ASSERT_EQ(first.pendingCount(), 1u);
  // The worker is still waiting in the Latch, so the change of owner comes before the result 3,
  // which then goes to second.
  latch.dialog.load()->setOwner(&second, true);
  EXPECT_EQ(first.pendingCount(), 0u);
  EXPECT_EQ(second.pendingCount(), 1u);
  latch.answer();
  ASSERT_TRUE(pumpUntil(pool, [&] { return g_deleted == 1; }));
  EXPECT_TRUE(first.heard.empty());
  EXPECT_EQ(second.heard, std::vector<int32_t>{3});
  EXPECT_EQ(second.pendingCount(), 0u);
}

}  // namespace
