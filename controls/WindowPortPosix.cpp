// The native build has no windows: nothing is sent and no window exists.
#include "controls/WindowPort.h"

namespace QELcontrols {
namespace {

// Answers every window call at once with null, zero or false, so control logic runs without a
// window system. Message registration gives 0, which registeredMessage takes as not registered, so
// it asks again on each call. Text reads still end a usable buffer with a terminator, and child
// enumeration never calls the visitor. One stateless instance, made on first use, serves all
// callers.
class SilentPort final : public WindowPort {
 public:
  uint32_t registerMessage(const char*) override { return 0; }
  LResult sendMessage(WindowHandle, uint32_t, WParam, LParam) override { return 0; }
  WindowHandle parent(WindowHandle) override { return nullptr; }
  WindowHandle dialogItem(WindowHandle, int32_t) override { return nullptr; }
  int32_t windowId(WindowHandle) override { return 0; }
  bool setText(WindowHandle, const char16_t*) override { return false; }
  int32_t getText(WindowHandle, char16_t* buffer, int32_t size) override {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  void* subclassEdit(WindowHandle, void*) override { return nullptr; }
  void* loadBitmap(int32_t) override { return nullptr; }
  void freeBitmap(void*) override {}
  bool mapDialogRect(WindowHandle, int32_t[4]) override { return false; }
  void forEachChild(WindowHandle, void (*)(void*, WindowHandle), void*) override {}
};

}  // namespace

WindowPort& systemWindowPort() {
  static SilentPort port;
  return port;
}

}  // namespace QELcontrols
