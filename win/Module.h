// The module the toolkit lives in and what it needs of the system before
// its first window: the module handle (dialog resources, bitmaps, window
// instance), the common-control classes, and the activation context of the
// module's own manifest (resource 2), which gives version 6 controls to the
// windows made inside it while the process default stays classic.
#pragma once

#include <windows.h>

namespace QELwin {

// A system structure zeroed, with its cbSize set.
template <class T>
T sized() {
  T value{};
  value.cbSize = sizeof(T);
  return value;
}

// Set by the library's DLL entry; without it, the module that holds this
// code (a test program's own executable when it links the toolkit).
HINSTANCE moduleHandle();
void setModuleHandle(HINSTANCE module);

// Registers the trackbar and up-down classes, in the process default and in
// the module's activation context; later calls do nothing.
void initCommonControls();

// Activates the module's manifest context for the life of the object;
// without such a resource it does nothing.
class ActivationScope {
 public:
  ActivationScope();
  ~ActivationScope();
  ActivationScope(const ActivationScope&) = delete;
  ActivationScope& operator=(const ActivationScope&) = delete;
  bool active() const { return m_active; }

 private:
  ULONG_PTR m_cookie = 0;
  bool m_active = false;
};

}  // namespace QELwin
