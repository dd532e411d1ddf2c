/*
 * Posts a registered message to a message-only window and pumps the pool when it arrives.
 * deliveryQueued records the pump, then posts unless m_posted shows a wake-up pending; windowProc
 * gets the object from the window's user data and calls pumpNow.
 */
#include "win/WindowPumpPoster.h"

#include "win/Module.h"

namespace QELwin {
namespace {

constexpr wchar_t kClassName[] = L"QELwin Pump Window";

UINT pumpMessage() {
  static const UINT id = ::RegisterWindowMessageA("QEL_WIN_PUMP_DELIVERIES");
  return id;
}

ATOM registerClass(WNDPROC procedure) {
  // The static registers the class on the first call only; later posters share it.
  static const ATOM atom = [&] {
    auto c = sized<WNDCLASSEXW>();
    c.lpfnWndProc = procedure;
    c.hInstance = moduleHandle();
    c.lpszClassName = kClassName;
    return ::RegisterClassExW(&c);
  }();
  return atom;
}

}  // namespace

WindowPumpPoster::WindowPumpPoster() {
  registerClass(windowProc);
  m_window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, moduleHandle(), this);
}

WindowPumpPoster::~WindowPumpPoster() {
  // DestroyWindow works only on the thread that created the window.
  if (m_window) ::DestroyWindow(m_window);
}

void WindowPumpPoster::deliveryQueued(MessagePumpHandle& pump) {
  // Stored before the post, so the handler it wakes finds a pump.
  m_pump.store(&pump);
  if (m_posted.exchange(true)) return;
  // A failed post clears the flag; left set, it would hold back later wake-ups.
  if (!m_window || !::PostMessageW(m_window, pumpMessage(), 0, 0)) m_posted.store(false);
}

void WindowPumpPoster::pumpNow() {
  // Cleared first: a delivery queued while pumping posts again.
  m_posted.store(false);
  if (MessagePumpHandle* pump = m_pump.load()) pump->pump();
}

LRESULT CALLBACK WindowPumpPoster::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == pumpMessage()) {
    // Another process may post this too: it only makes the pool pump early.
    if (auto* self = reinterpret_cast<WindowPumpPoster*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      // An exception must not unwind out of a window procedure into the system code that called
      // it.
      try {
        self->pumpNow();
      } catch (...) {
      }
    }
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace QELwin
