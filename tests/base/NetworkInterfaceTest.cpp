/*
 * Checks that NetworkInterface counts its users and calls the system startup and cleanup functions
 * only on the first start and the last stop. The fixture installs functions that count their
 * calls, and its TearDown passes nulls so that they do not stay installed for the tests that
 * follow. The last test lets a failing startup end a child process.
 */
#include <gtest/gtest.h>

#include "base/NetworkInterface.h"
#include "tests/base/FatalExitTestSupport.h"

namespace {

int gStartups = 0;
int gCleanups = 0;

int32_t countingStartup() {
  ++gStartups;
  return 0;
}
int32_t failingStartup() { return 10091; }
void countingCleanup() { ++gCleanups; }

class NetworkInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStartups = gCleanups = 0;
    NetworkInterface::setSystemCalls(&countingStartup, &countingCleanup);
  }
  void TearDown() override { NetworkInterface::setSystemCalls(nullptr, nullptr); }
};

TEST_F(NetworkInterfaceTest, FirstStartAndLastStopCallTheSystem) {
  NetworkInterface::initNetwork(true);
  NetworkInterface::initNetwork(true);
  EXPECT_EQ(gStartups, 1);
  EXPECT_EQ(NetworkInterface::userCount(), 2u);
  NetworkInterface::initNetwork(false);
  EXPECT_EQ(gCleanups, 0);
  NetworkInterface::initNetwork(false);
  EXPECT_EQ(gCleanups, 1);
  EXPECT_EQ(NetworkInterface::userCount(), 0u);
  // The count is back at zero, so this is a first start again and the startup function runs a
  // second time.
  NetworkInterface::initNetwork(true);
  EXPECT_EQ(gStartups, 2);
  NetworkInterface::initNetwork(false);
}

TEST_F(NetworkInterfaceTest, AStopWithoutAStartDoesNothing) {
  NetworkInterface::initNetwork(false);
  EXPECT_EQ(gCleanups, 0);
  EXPECT_EQ(NetworkInterface::userCount(), 0u);
  NetworkInterface::initNetwork(true);
  EXPECT_EQ(gStartups, 1);
  NetworkInterface::initNetwork(false);
  EXPECT_EQ(gCleanups, 1);
}

TEST(NetworkInterfaceSystem, StartsAndStopsTheRealLibrary) {
  NetworkInterface::initNetwork(true);
  EXPECT_EQ(NetworkInterface::userCount(), 1u);
  NetworkInterface::initNetwork(false);
  EXPECT_EQ(NetworkInterface::userCount(), 0u);
}

TEST(NetworkInterfaceDeathTest, AFailedStartEndsTheProcess) {
  qeltest::ExitLogFolder folder;
  folder.useForExitLog();
  NetworkInterface::setSystemCalls(&failingStartup, &countingCleanup);
  // EXPECT_EXIT runs the statement in a child process, so this process lives on to read the exit
  // log. The 10091 from failingStartup must reappear in the message.
  EXPECT_EXIT(NetworkInterface::initNetwork(true), ::testing::ExitedWithCode(QELbase::kFatalExitCode), "");
  NetworkInterface::setSystemCalls(nullptr, nullptr);
  EXPECT_EQ(
      qeltest::exitLogMessages(folder.logFile()),
      std::vector<std::string>{"NetworkInterface::initNetwork:  ERROR:  WSAStartup failed with error 10091"});
}

}  // namespace
