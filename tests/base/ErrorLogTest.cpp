/*
 * Tests a log that collects formatted messages per thread and renders them as one text, with a
 * heading for each thread and its messages below it. Suppression is a counter kept per thread, and
 * a call to change it is enough to create that thread's entry. The tests run work on helper
 * threads and compare the whole rendered text, so the order of headings and messages matters.
 * Monitors are switched on before a log is used and off after it is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/ErrorLog.h"
#include "base/Platform.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::ErrorLog;

using qeltest::text;

std::string header(uint64_t threadId) {
  char text[32];
  // The format prints the id in hexadecimal followed by a plain letter d: id 4660 gives "Thread
  // 1234d:".
  std::snprintf(text, sizeof(text), "Thread %xd:\n", unsigned(threadId));
  return text;
}

uint64_t me() { return QELbase::platform::currentThreadId(); }

// Runs the work on a new thread and gives that thread's id.
template <class Work>
uint64_t onThread(Work work) {
  uint64_t id = 0;
  std::thread thread([&] {
    id = me();
    work();
  });
  // Joining makes the id readable without a race. It also means the thread has ended, so the
  // system may hand its id out again.
  thread.join();
  return id;
}

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override { QELbase::Synch::initMonitors(true); }
  void TearDown() override { QELbase::Synch::initMonitors(false); }
};

TEST_F(ErrorLogTest, AnEmptyLogHasANullText) {
  ErrorLog log;
  EXPECT_EQ(log.text().data(), nullptr);
  log.add("Stream::read:  %s", "failed");
  EXPECT_NE(log.text().data(), nullptr);
  log.clear();
  EXPECT_EQ(log.text().data(), nullptr);
}

TEST_F(ErrorLogTest, MessagesAreGroupedByThreadInOrderOfFirstActivity) {
  ErrorLog log;
  const TLabel name(u"Texture");
  // The casts matter because a variadic call does not convert a pointer to its base type.
  log.add("%Ts::%Ts:  %s", static_cast<const QELapi::TString*>(&name),
          static_cast<const QELapi::TString*>(&name), "first");
  const uint64_t other = onThread([&] { log.add("Other::work:  %d", 7); });
  log.add("second");
  // "second" was logged after the other thread's message but stands under the first heading,
  // because groups keep the order in which threads first appeared.
  EXPECT_EQ(text(log.text()), header(me()) + "  --Texture::Texture:  first\n" + "  --second\n" +
                                    header(other) + "  --Other::work:  7\n");
  EXPECT_EQ(log.text().encoding(), QELapi::kWide);
}

TEST_F(ErrorLogTest, TextIsRenderedOncePerChange) {
  ErrorLog log;
  log.add("one");
  const TLabel& first = log.text();
  const void* buffer = first.data();
  EXPECT_EQ(&log.text(), &first);
  EXPECT_EQ(log.text().data(), buffer);
  log.add("two");
  EXPECT_EQ(text(log.text()), header(me()) + "  --one\n  --two\n");
}

TEST_F(ErrorLogTest, SuppressionNestsAndNeverGoesBelowZero) {
  ErrorLog log;
  // The counter is 0 and must stay 0. If it fell to -1, the two calls below would raise it only to
  // 1, and the next release would let "dropped too" through.
  log.suppress(false);
  log.add("kept 1");
  log.suppress(true);
  log.suppress(true);
  log.add("dropped");
  log.suppress(false);
  log.add("dropped too");
  log.suppress(false);
  log.add("kept 2");
  EXPECT_EQ(text(log.text()), header(me()) + "  --kept 1\n  --kept 2\n");
}

TEST_F(ErrorLogTest, SuppressionIsPerThread) {
  ErrorLog log;
  log.suppress(true);
  const uint64_t other = onThread([&] { log.add("stored"); });
  log.add("dropped");
  // The main thread stored no message, yet its heading comes first because its suppress call came
  // first.
  EXPECT_EQ(text(log.text()), header(me()) + header(other) + "  --stored\n");
}

TEST_F(ErrorLogTest, ASuppressionCallAloneMakesAnEntry) {
  ErrorLog log;
  const uint64_t other = onThread([&] { log.suppress(false); });
  EXPECT_EQ(text(log.text()), header(other));
}

// Windows hands the ids of ended threads to new threads again; where the
// system does not within the tries, there is nothing to check.
TEST_F(ErrorLogTest, AThreadThatReusesAnIdDoesNotInheritItsSuppression) {
  ErrorLog log;
  // The thread ends while still suppressed, so "after" can appear only if a new thread with the
  // same id starts with a fresh counter.
  const uint64_t ended = onThread([&] {
    log.add("before");
    log.suppress(true);
  });
  bool reused = false;
  for (int attempt = 0; attempt < 2000 && !reused; ++attempt) {
    onThread([&] {
      if (me() != ended) return;
      reused = true;
      log.add("after");
    });
  }
  if (!reused) GTEST_SKIP() << "no thread id was reused";
  EXPECT_EQ(text(log.text()), header(ended) + "  --before\n  --after\n");
}

TEST_F(ErrorLogTest, ConcurrentWritersLoseNothing) {
  ErrorLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 50; ++i) {
        log.add("writer %d message %d", t, i);
        // Rendering five times per writer, while the others add, mixes reads with writes. The 4
        // writers with 50 messages each must still leave 200 lines.
        if (i % 10 == 0) log.text();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string text = qeltest::text(log.text());
  size_t lines = 0;
  for (size_t at = text.find("  --"); at != std::string::npos; at = text.find("  --", at + 1)) ++lines;
  EXPECT_EQ(lines, 200u);
}

}  // namespace
