#include <gtest/gtest.h>

#include <cstdio>

#include "base/SystemThread.h"

namespace {

// Every test waits for the threads it started, auto-deleting ones too: a
// thread still ending while the program runs its exit handlers hangs the
// MinGW thread runtime. A test that leaves one fails the program.
class ThreadsLeftCheck final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (QELbase::SystemThread::waitForAll(QELbase::SystemThread::kTearDownWaitMs)) return;
    std::fprintf(stderr, "[ THREADS  ] %s.%s left %d library threads running\n", test.test_suite_name(),
                 test.name(), int(QELbase::SystemThread::count()));
    failed = true;
  }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so that CTest shows what a program that timed out printed.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  // The fast style forks a process that already has threads; the threadsafe
  // style re-executes the test program, which also works under Wine.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* check = new ThreadsLeftCheck;
  ::testing::UnitTest::GetInstance()->listeners().Append(check);
  const int result = RUN_ALL_TESTS();
  return check->failed ? 1 : result;
}
