// The key handling of edit fields, installed on each field's own window as
// a subclass, so every field passes what it does not handle to its own
// previous procedure.
#include <windows.h>

#include <commctrl.h>

#include "controls/EditControl.h"

namespace {

LRESULT CALLBACK editKeys(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclass, DWORD_PTR) {
  switch (message) {
    case WM_SETFOCUS:
      SendMessageW(edit, EM_SETSEL, 0, -1);
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (HWND next = GetNextDlgTabItem(GetParent(edit), GetFocus(), back ? TRUE : FALSE)) SetFocus(next);
        return 0;
      }
      if (wParam == VK_RETURN) {
        HWND focus = GetFocus();
        const WORD id = WORD(GetDlgCtrlID(focus) & 0xFFFF);
        HWND dialog = GetParent(edit);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(focus));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), LPARAM(focus));
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, &editKeys, subclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void* EditControl::keyProcedure() { return reinterpret_cast<void*>(&editKeys); }
