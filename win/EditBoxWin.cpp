/*
 * Subclasses an existing edit field to track changes and report its text when the focus leaves.
 * Typing, Delete and the clipboard or undo messages set a flag; losing the focus hands flag and
 * text to the callback and clears the flag. Enter and Escape produce the same report without
 * moving the focus.
 */
#include "win/EditBox.h"

#include <commctrl.h>

#include "win/ControlEdit.h"

namespace QELwin {
namespace {

constexpr UINT_PTR kEditBoxSubclass = 0x51E3;

}  // namespace

EditBox::~EditBox() {
  if (m_window) ::RemoveWindowSubclass(m_window, procedure, kEditBoxSubclass);
}

void EditBox::attach(HWND window, Callback* callback) {
  // The window holds a raw pointer to this box, so it must be released before another is taken,
  // and in the destructor too.
  if (m_window) ::RemoveWindowSubclass(m_window, procedure, kEditBoxSubclass);
  m_changed = 0;
  m_window = window;
  if (window) ::SetWindowSubclass(window, procedure, kEditBoxSubclass, DWORD_PTR(this));
  m_callback = callback;
}

void EditBox::report() {
  if (!m_callback) return;
  TLabel text;
  const int32_t n = int32_t(::SendMessageW(m_window, WM_GETTEXTLENGTH, 0, 0));
  if (n > 0) {
    char16_t* buffer = text.reserveWide(n + 2, false);
    // Leaves an empty text if WM_GETTEXT writes nothing.
    buffer[0] = 0;
    ::SendMessageW(m_window, WM_GETTEXT, WPARAM(n + 1), LPARAM(buffer));
  } else {
    text.assign(u"");
  }
  // Taken and cleared before the callback runs, so a change made during editDone counts towards
  // the next report.
  const uint32_t changed = m_changed;
  m_changed = 0;
  m_callback->editDone(this, changed, text);
}

LRESULT CALLBACK EditBox::procedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  auto* box = reinterpret_cast<EditBox*>(self);
  switch (message) {
    case WM_SETFOCUS:
      ::SendMessageW(field, EM_SETSEL, 0, -1);
      break;
    case WM_KILLFOCUS:
      box->report();
      break;
    case WM_GETDLGCODE:
      // Keeps the dialog manager from taking Tab, Enter and Escape, which WM_CHAR handles below.
      return DLGC_WANTALLKEYS;
    case WM_KEYUP:
      // Delete produces no WM_CHAR, so it is caught here.
      if (wParam == VK_DELETE) box->m_changed = 1;
      break;
    // Edits from the context menu change the text without a key.
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
      box->m_changed = 1;
      break;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        focusNextTabStop(field);
        return 1;
      }
      // Escape reports the text as unchanged but does not restore it.
      if (wParam == VK_ESCAPE) box->m_changed = 0;
      // Sending both focus messages to the field itself runs report and then selects the whole
      // text again, while the real focus stays put.
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        ::SendMessageW(field, WM_KILLFOCUS, WPARAM(field), 0);
        ::SendMessageW(field, WM_SETFOCUS, WPARAM(field), 0);
        return 1;
      }
      box->m_changed = 1;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(field, message, wParam, lParam);
}

}  // namespace QELwin
