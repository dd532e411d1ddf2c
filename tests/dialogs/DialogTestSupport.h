// Driving the dialogs' modal windows in tests: a step runs from inside the
// modal loop once the window it waits for exists, and every modal run is
// bounded, so a test that waits in vain fails instead of hanging.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <utility>

#include "tests/win/WindowTestSupport.h"
#include "win/BaseWindow.h"

namespace qeltest {

struct PendingStep {
  std::function<HWND()> find;
  std::function<void(HWND)> act;
};

inline std::map<UINT_PTR, PendingStep>& pendingSteps() {
  static std::map<UINT_PTR, PendingStep> steps;
  return steps;
}

inline void CALLBACK runPendingStep(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = pendingSteps().find(id);
  if (found == pendingSteps().end()) return;
  HWND window = found->second.find();
  if (!window) return;
  // Taken out first: the step may start a modal loop that waits for steps of its own.
  PendingStep step = std::move(found->second);
  pendingSteps().erase(found);
  ::KillTimer(nullptr, id);
  boundModal(window);
  step.act(window);
}

// Calls act with the window that find gives, on this thread, as soon as
// there is one (find is asked every 20 ms by the running message loop).
inline void whenWindow(std::function<HWND()> find, std::function<void(HWND)> act) {
  const UINT_PTR id = ::SetTimer(nullptr, 0, 20, runPendingStep);
  pendingSteps()[id] = PendingStep{std::move(find), std::move(act)};
}

// Runs the window modally over parent; act gets its handle once it shows.
inline INT_PTR runModalWith(QELwin::BaseWindow& window, HWND parent, std::function<void(HWND)> act) {
  whenWindow([&window] { return ::IsWindowVisible(window.getHwnd()) ? window.getHwnd() : nullptr; },
             std::move(act));
  return window.runModal(parent, nullptr);
}

// A visible top-level window of this thread owned by owner, or null.
inline HWND ownedWindowOf(HWND owner) {
  std::pair<HWND, HWND> search{owner, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM lParam) -> BOOL {
        auto* s = reinterpret_cast<std::pair<HWND, HWND>*>(lParam);
        if (::GetWindow(window, GW_OWNER) == s->first && ::IsWindowVisible(window)) {
          s->second = window;
          return FALSE;
        }
        return TRUE;
      },
      LPARAM(&search));
  return search.second;
}

inline void clickButton(HWND dialog, int id) {
  ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog, id)));
}

inline std::wstring itemText(HWND dialog, int id) {
  wchar_t buffer[1024] = {};
  ::GetDlgItemTextW(dialog, id, buffer, 1024);
  return buffer;
}

}  // namespace qeltest
