// A native control's own window procedure, replaced by the toolkit's while
// the control's window lives. The toolkit's procedure finds its control
// through a window property and passes every message on to the saved one.
#pragma once

#include <windows.h>

namespace QELwin {

class WindowSubclass {
 public:
  // Nothing when already installed or when the property cannot be set.
  void install(HWND window, const wchar_t* property, void* control, WNDPROC procedure);
  // Puts the native procedure back; nothing when not installed.
  void remove(HWND window, const wchar_t* property);
  bool isInstalled() const { return m_classProcedure != nullptr; }
  WNDPROC classProcedure() const { return m_classProcedure; }

 private:
  WNDPROC m_classProcedure = nullptr;
};

}  // namespace QELwin
