// The Win32 side of the window port: user32 calls, UTF-16 throughout.
#include <windows.h>

#include <commctrl.h>

#include <utility>

#include "controls/WindowPort.h"

namespace QELcontrols {
namespace {

// Turns the port's plain handles and message words into Win32 types and passes each call on to the
// system. Most calls forward directly; bitmaps are looked up in the module that holds this code,
// and child enumeration goes through a callback that unpacks the caller's visitor. The port keeps
// no state of its own, and one instance made on first use serves all callers.
HWND hwnd(WindowHandle window) { return static_cast<HWND>(window); }

// The module that holds the library's bitmap resources: the one this code is in.
HMODULE ownModule() {
  HMODULE module = nullptr;
  // The address of this function picks the module, so a library loaded into a host finds itself
  // and not the host's program. The reference count stays as it was, so no FreeLibrary is owed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ownModule), &module);
  return module;
}

BOOL CALLBACK visitChild(HWND child, LPARAM context) {
  auto* pair = reinterpret_cast<std::pair<void (*)(void*, WindowHandle), void*>*>(context);
  pair->first(pair->second, child);
  // TRUE keeps the enumeration going; FALSE would stop it at this child.
  return TRUE;
}

class Win32Port final : public WindowPort {
 public:
  uint32_t registerMessage(const char* name) override { return RegisterWindowMessageA(name); }
  LResult sendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
    return SendMessageW(hwnd(window), message, WPARAM(wParam), LPARAM(lParam));
  }
  WindowHandle parent(WindowHandle window) override { return GetParent(hwnd(window)); }
  WindowHandle dialogItem(WindowHandle dialog, int32_t id) override { return GetDlgItem(hwnd(dialog), id); }
  int32_t windowId(WindowHandle window) override { return int32_t(GetWindowLongPtrW(hwnd(window), GWLP_ID)); }
  bool setText(WindowHandle window, const char16_t* text) override {
    return SetWindowTextW(hwnd(window), reinterpret_cast<const wchar_t*>(text)) != 0;
  }
  int32_t getText(WindowHandle window, char16_t* buffer, int32_t size) override {
    if (!buffer || size <= 0) return 0;
    // Leaves an empty string should the call below fail. The size counts the terminator: with 8,
    // at most 7 units of text are copied.
    buffer[0] = 0;
    return GetWindowTextW(hwnd(window), reinterpret_cast<wchar_t*>(buffer), size);
  }
  void* subclassEdit(WindowHandle edit, void* procedure) override {
    // Windows tells subclasses apart by procedure and id together, so one fixed id makes a
    // repeated call with the same procedure update the entry, not add a second.
    constexpr UINT_PTR kEditKeys = 0x51454C;
    if (!edit || !procedure) return nullptr;
    return SetWindowSubclass(hwnd(edit), reinterpret_cast<SUBCLASSPROC>(procedure), kEditKeys, 0) ? edit : nullptr;
  }
  void* loadBitmap(int32_t resource) override {
    // Width and height 0 without LR_DEFAULTSIZE keep the resource's own size. Without LR_SHARED
    // the caller owns the bitmap and must hand it to freeBitmap.
    return LoadImageW(ownModule(), MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
  }
  void freeBitmap(void* bitmap) override {
    if (bitmap) DeleteObject(static_cast<HGDIOBJ>(bitmap));
  }
  bool mapDialogRect(WindowHandle dialog, int32_t rect[4]) override {
    // Mapped in a copy, so the caller's rectangle is unchanged when the call fails.
    RECT r{rect[0], rect[1], rect[2], rect[3]};
    if (!MapDialogRect(hwnd(dialog), &r)) return false;
    rect[0] = r.left;
    rect[1] = r.top;
    rect[2] = r.right;
    rect[3] = r.bottom;
    return true;
  }
  void forEachChild(WindowHandle dialog, void (*visit)(void*, WindowHandle), void* context) override {
    // The pair can live on the stack because EnumChildWindows returns only after the last
    // callback. It also visits the children of child windows.
    std::pair<void (*)(void*, WindowHandle), void*> pair(visit, context);
    EnumChildWindows(hwnd(dialog), &visitChild, reinterpret_cast<LPARAM>(&pair));
  }
};

}  // namespace

WindowPort& systemWindowPort() {
  static Win32Port port;
  return port;
}

}  // namespace QELcontrols
