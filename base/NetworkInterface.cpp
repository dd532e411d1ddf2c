/*
 * Starts the sockets library for its first user and cleans it up after the last. One mutex covers
 * the count, both function pointers and the calls made through them, so a second starter waits
 * until start-up has finished.
 */
#include "base/NetworkInterface.h"

#include <mutex>

#include "base/Exit.h"
#include "base/Platform.h"

namespace {

// Creators start and stop the network on several threads.
std::mutex gMutex;
uint32_t gUserCount = 0;
NetworkInterface::StartupFunction gStartup = &QELbase::platform::socketsStartup;
NetworkInterface::CleanupFunction gCleanup = &QELbase::platform::socketsCleanup;

}  // namespace

void NetworkInterface::initNetwork(bool start) {
  std::unique_lock lock(gMutex);
  if (!start) {
    if (gUserCount > 0 && --gUserCount == 0) gCleanup();
    return;
  }
  if (gUserCount == 0) {
    if (const int32_t result = gStartup(); result != 0) {
      // gMutex is not recursive, so code run during the exit that came back to this class would
      // block on it.
      lock.unlock();
      QELbase::exit(QELbase::kFatalExitCode, "%s%s%d",
                    "NetworkInterface::initNetwork:  ERROR:  ", "WSAStartup failed with error ", result);
    }
  }
  ++gUserCount;
}

uint32_t NetworkInterface::userCount() {
  std::lock_guard lock(gMutex);
  return gUserCount;
}

void NetworkInterface::setSystemCalls(StartupFunction startup, CleanupFunction cleanup) {
  std::lock_guard lock(gMutex);
  gStartup = startup ? startup : &QELbase::platform::socketsStartup;
  gCleanup = cleanup ? cleanup : &QELbase::platform::socketsCleanup;
}
