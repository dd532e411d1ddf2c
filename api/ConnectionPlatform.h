// What connecting the content client takes from the window system: the
// mouse cursor's position, where the connection windows open, and the wait
// cursor shown during a network scan. One file per system
// (ConnectionPlatformWin.cpp, ConnectionPlatformPosix.cpp); POSIX has
// neither and gives (0, 0).
#pragma once

#include <cstdint>

namespace connectionPlatform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// The cursor's screen position; (0, 0) when it cannot be read.
Point cursorPosition();

// Shows the system's wait cursor while it lives, then the previous one again.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  [[maybe_unused]] void* m_previous = nullptr;  // used by the Windows build only
};

}  // namespace connectionPlatform
