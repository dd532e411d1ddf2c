// The one door through which the controls reach Win32. The Windows port
// calls user32 and comctl32; the native port sends nothing and answers
// "no window"; tests install a port that records every call in order.
//
// Handles and message words are plain fixed-width values here, so the pure
// logic of the controls compiles and runs in both builds; only the Windows
// port turns them back into HWND, WPARAM and LPARAM.
#pragma once

#include <cstdint>

namespace QELcontrols {

using WindowHandle = void*;
using WParam = uint64_t;
using LParam = int64_t;
using LResult = int64_t;

// Messages the controls send to the dialog that holds them. The system hands
// out the same number for a name for the whole session.
enum class RegisteredMessage : int32_t {
  kUpdateControlDisplay = 0,  // "QELapi Update Control Display"
  kNotifyParameterChange,     // "QELapi Notify Parameter Change"
  kBeginKeyboardControl,      // "QELapi Begin Keyboard Control"
  kEndKeyboardControl,        // "QELapi End Keyboard Control"
  kCount
};

inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmNotify = 0x004E;
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmHScroll = 0x0114;
inline constexpr uint32_t kWmLButtonDown = 0x0201;

class WindowPort {
 public:
  // RegisterWindowMessage of the 8-bit name; 0 when the system has none.
  virtual uint32_t registerMessage(const char* name) = 0;
  virtual LResult sendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) = 0;
  virtual WindowHandle parent(WindowHandle window) = 0;
  virtual WindowHandle dialogItem(WindowHandle dialog, int32_t id) = 0;
  // The window's control id (GWLP_ID).
  virtual int32_t windowId(WindowHandle window) = 0;
  virtual bool setText(WindowHandle window, const char16_t* text) = 0;
  // Copies at most size - 1 units and a terminator; returns the units copied.
  virtual int32_t getText(WindowHandle window, char16_t* buffer, int32_t size) = 0;
  // Installs procedure (a subclass procedure) on an edit item as that
  // window's own subclass; installing it again on the same window replaces
  // it. Returns the item, or null when nothing was installed.
  virtual void* subclassEdit(WindowHandle edit, void* procedure) = 0;
  // A bitmap resource of the library's module, or null; freed by freeBitmap.
  virtual void* loadBitmap(int32_t resource) = 0;
  virtual void freeBitmap(void* bitmap) = 0;
  // MapDialogRect: dialog units (left, top, right, bottom) to pixels.
  virtual bool mapDialogRect(WindowHandle dialog, int32_t rect[4]) = 0;
  // Calls visit for every child window, to the last one.
  virtual void forEachChild(WindowHandle dialog, void (*visit)(void* context, WindowHandle child),
                            void* context) = 0;

 protected:
  WindowPort() = default;
  WindowPort(const WindowPort&) = default;
  WindowPort& operator=(const WindowPort&) = default;
  ~WindowPort() = default;
};

// The port of this build: Win32 on Windows, the silent port natively.
WindowPort& systemWindowPort();
// The installed port, else the system port.
WindowPort& windowPort();
// Installs a port (null: back to the system port) and forgets the cached
// message numbers, which belong to the port that registered them.
void setWindowPort(WindowPort* port);
// The number of a registered message, registered once through the port.
uint32_t registeredMessage(RegisteredMessage message);
const char* registeredMessageName(RegisteredMessage message);

}  // namespace QELcontrols
