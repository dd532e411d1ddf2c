// Windows, hosts and loops for the window toolkit's tests under Wine. Every
// loop here is bounded, so a test that waits for a window in vain fails
// instead of hanging the program.
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "win/BaseWindow.h"
#include "win/CallbackList.h"
#include "win/DialogTemplate.h"
#include "win/Module.h"

namespace qeltest {

// Dispatches messages until the condition holds or the time is up; true when it held.
inline bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > timeoutMs) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (!done()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

inline void pumpFor(DWORD ms) {
  pumpUntil([] { return false; }, ms);
}

// Moves the cursor and waits until the system reports it there after the
// display's pending events: under Wine an earlier move can still arrive
// from the display after SetCursorPos.
inline bool placeCursor(int x, int y) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    ::SetCursorPos(x, y);
    pumpFor(30);
    POINT at{};
    if (::GetCursorPos(&at) && at.x == x && at.y == y) return true;
  }
  return false;
}

// Ends a modal loop that a test forgot to end: a bound on every modal run.
inline void CALLBACK endModalOnTimeout(HWND hwnd, UINT, UINT_PTR, DWORD) { ::EndDialog(hwnd, -2); }
inline void boundModal(HWND dialog, UINT ms = 8000) { ::SetTimer(dialog, 0x7E57, ms, endModalOnTimeout); }

// A dialog over a resource id or template bytes that logs what it hears and
// runs a hook at WM_INITDIALOG.
class TestWindow : public QELwin::BaseWindow {
 public:
  explicit TestWindow(int32_t resourceId) : m_resourceId(resourceId) {}
  explicit TestWindow(QELwin::TemplateBytes bytes) : m_bytes(std::move(bytes)) {}

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override {
    *resourceId = m_resourceId;
    *bytes = m_bytes;
  }
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    if (message == WM_INITDIALOG) {
      initStyle = uint32_t(::GetWindowLongW(hwnd, GWL_STYLE));
      if (onInit) onInit(hwnd);
      return TRUE;
    }
    if (message == WM_DESTROY && onDestroy) onDestroy();
    if (onMessage) return onMessage(hwnd, message, wParam, lParam);
    return 0;
  }
  bool heard(UINT message) const {
    for (UINT m : messages) {
      if (m == message) return true;
    }
    return false;
  }

  std::vector<UINT> messages;
  uint32_t initStyle = 0;
  std::function<void(HWND)> onInit;
  std::function<void()> onDestroy;
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> onMessage;

 private:
  int32_t m_resourceId = 0;
  QELwin::TemplateBytes m_bytes;
};

// A plain top-level window that records the toolkit's registered messages.
class RecordingHost {
 public:
  RecordingHost(DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0) {
    static const ATOM atom = [] {
      auto c = QELwin::sized<WNDCLASSEXW>();
      c.lpfnWndProc = procedure;
      c.hInstance = ::GetModuleHandleW(nullptr);
      c.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
      c.lpszClassName = L"QEL test host";
      return ::RegisterClassExW(&c);
    }();
    (void)atom;
    window = ::CreateWindowExW(exStyle, L"QEL test host", L"host", style, 0, 0, 600, 500, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), this);
  }
  ~RecordingHost() { ::DestroyWindow(window); }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  struct Record {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Record> of(UINT message) const {
    std::vector<Record> out;
    for (const Record& r : records) {
      if (r.message == message) out.push_back(r);
    }
    return out;
  }

  HWND window = nullptr;
  std::vector<Record> records;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          LONG_PTR(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<RecordingHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message >= 0xC000 && message <= 0xFFFF) self->records.push_back({message, wParam, lParam});
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

inline std::wstring windowTextOf(HWND w) {
  wchar_t buffer[128] = {};
  ::GetWindowTextW(w, buffer, 128);
  return buffer;
}

}  // namespace qeltest

namespace qeltest {

// How many pixels of a screen rectangle have exactly this colour.
inline int countScreenPixels(const RECT& r, COLORREF colour) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return 0;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  int count = 0;
  const auto* px = static_cast<const uint32_t*>(bits);
  const uint32_t wanted = (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
  for (int i = 0; i < w * h; ++i) count += (px[i] & 0xFFFFFF) == wanted;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return count;
}

// A listener that logs "event[:argument]" lines and refuses what it is told to.
class EventLog : public QELwin::Callback {
 public:
  int32_t onEvent(QELwin::CallbackList*, int32_t event, va_list args) override {
    std::string line = std::to_string(event);
    switch (event) {
      case QELwin::kEventIntegerQuery:
      case QELwin::kEventFocusLost:
        line += ":" + std::to_string(va_arg(args, int));
        break;
      case QELwin::kEventArrowStep:
      case QELwin::kEventRealQuery: {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), ":%g", va_arg(args, double));
        line += buffer;
        break;
      }
      default:
        break;
    }
    lines.push_back(line);
    if (hook) hook(event);
    return refuse.count(event) ? 1 : 0;
  }
  std::string joined() const {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
  }
  std::vector<std::string> lines;
  std::set<int32_t> refuse;
  std::function<void(int32_t)> hook;
};

}  // namespace qeltest
