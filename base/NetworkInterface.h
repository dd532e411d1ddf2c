// Counted start and stop of the Windows Sockets library: the first start
// starts it, the matching last stop cleans it up.
#pragma once

#include <cstdint>

class NetworkInterface {
 public:
  // The system calls behind the count: start-up gives 0 on success.
  using StartupFunction = int32_t (*)();
  using CleanupFunction = void (*)();

  // A failed first start ends the process. A stop without a start does nothing.
  static void initNetwork(bool start);
  static uint32_t userCount();
  // Replaces the system calls (a test's way to see them and to make them
  // fail); null restores the system's. Only while the count is 0.
  static void setSystemCalls(StartupFunction startup, CleanupFunction cleanup);
};
