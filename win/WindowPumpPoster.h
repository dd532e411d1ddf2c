// Wakes the main thread of a thread pool through its window message queue:
// a message-only window of the main thread, whose handler pumps the pool's
// deliveries. The posted message carries nothing; the window knows its pump.
// So deliveries also arrive while the main thread runs a modal loop.
#pragma once

#include <windows.h>

#include <atomic>

#include "base/ThreadPoolInterface.h"

namespace QELwin {

class WindowPumpPoster final : public PumpPoster {
 public:
  // On the main thread, before the pool that is given this poster; it must
  // outlive that pool.
  WindowPumpPoster();
  ~WindowPumpPoster() override;
  WindowPumpPoster(const WindowPumpPoster&) = delete;
  WindowPumpPoster& operator=(const WindowPumpPoster&) = delete;

  // Any thread; posts at most one wake-up until the window has handled it.
  void deliveryQueued(MessagePumpHandle& pump) override;
  HWND window() const { return m_window; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void pumpNow();

  HWND m_window = nullptr;
  std::atomic<MessagePumpHandle*> m_pump{nullptr};
  std::atomic<bool> m_posted{false};
};

}  // namespace QELwin
