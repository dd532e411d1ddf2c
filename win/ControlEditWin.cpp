/*
 * Gives edit fields their keys and carries text between window and object. A window subclass turns
 * Tab into a focus move, and Enter and Escape into a short loss of focus with a key flag. The
 * EN_KILLFOCUS this causes reads the text if it was modified and reports the flag to the
 * listeners. ControlEditText adds a stored string whose change a listener can refuse. A second
 * subclass, without any state, serves fields that have no control object.
 */
#include "win/ControlEdit.h"

#include <commctrl.h>

#include "win/BaseWindow.h"

namespace QELwin {
namespace {

// The system tells subclasses apart by procedure and id together: setting the same pair again just
// replaces its data, and removal must name the same pair.
constexpr UINT_PTR kFieldSubclass = 0x51E1;
constexpr UINT_PTR kSharedSubclass = 0x51E2;
constexpr uint32_t kReadOnly = 0x0800;  // ES_READONLY

// GetKeyState reports a held key in the top bit of a signed short, which makes the result
// negative.
bool shiftDown() { return ::GetKeyState(VK_SHIFT) < 0; }

}  // namespace

void focusNextTabStop(HWND field) {
  // Without a popup ancestor the top-level window holds the tab order; the
  // focus never goes to nothing.
  HWND root = findPopupAncestor(field, false);
  if (!root) root = ::GetAncestor(field, GA_ROOT);
  if (HWND next = root ? ::GetNextDlgTabItem(root, field, shiftDown()) : nullptr) ::SetFocus(next);
}

// Key flag, subclass mark and shown text belong to one window, so a copy starts with their
// defaults.
ControlEdit::ControlEdit(const ControlEdit& other) : ControlBase(other), m_readOnly(other.m_readOnly) {}

ControlEdit::~ControlEdit() {
  if (m_subclassed && getHwnd()) releaseEditField(getHwnd());
}

uint32_t ControlEdit::getStyle() const {
  const uint32_t s = ControlBase::getStyle();
  // The bit is set or cleared explicitly, so that m_readOnly decides whatever the base style
  // holds.
  return m_readOnly ? s | kReadOnly : s & ~kReadOnly;
}

void ControlEdit::setReadOnly(bool readOnly) {
  if (readOnly == m_readOnly) return;
  m_readOnly = readOnly;
  if (HWND w = getHwnd()) ::SendMessageW(w, EM_SETREADONLY, readOnly, 0);
}

void ControlEdit::showText(const TLabel& text) {
  if (!getHwnd()) return;
  // Must come before WM_SETTEXT: the field sends EN_CHANGE while it handles that message, and
  // typed() then compares with m_shown.
  m_shown.setLabel(text);
  TLabel wide(text);
  sendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.tcharText(true)), BaseWindow::kPayloadText);
}

TLabel ControlEdit::readText(int32_t limit) const {
  TLabel text;
  HWND w = getHwnd();
  if (!w) return text;
  int32_t n = ::GetWindowTextLengthW(w);
  if (limit > 0 && n > limit) n = limit;
  // One more than n for the terminating null: a limit of 63 needs 64 characters. The null written
  // first leaves an empty text if the read fails.
  char16_t* buffer = text.reserveWide(n + 1, false);
  buffer[0] = 0;
  ::GetWindowTextW(w, reinterpret_cast<wchar_t*>(buffer), n + 1);
  return text;
}

INT_PTR ControlEdit::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE || message == WM_INITDIALOG) {
    m_keyFlag = 0;
    if (HWND w = getHwnd()) m_subclassed = subclassEditField(w, &m_keyFlag);
    updateWindow();
  } else if (message == WM_DESTROY) {
    m_subclassed = false;  // the system drops the subclass with the window
  } else if (message == WM_COMMAND) {
    switch (HIWORD(wParam)) {
      case EN_SETFOCUS:
        notify(kStopNever, kEventFocusGained);
        break;
      case EN_KILLFOCUS: {
        // The mark was cleared when the focus came, so it means typing since then. Passing through
        // a field therefore does not read it, and a number shown rounded does not replace the
        // exact one.
        if (::SendMessageW(getHwnd(), EM_GETMODIFY, 0, 0)) {
          readWindow();
          ::SendMessageW(getHwnd(), EM_SETMODIFY, FALSE, 0);
        }
        // Cleared before the listeners run, so that the next loss of focus does not report the
        // same key. They get 1 for Enter, -1 for Escape and 0 otherwise.
        const int32_t k = m_keyFlag;
        m_keyFlag = 0;
        notify(kStopNever, kEventFocusLost, k);
        break;
      }
      case EN_CHANGE:
        typed();
        break;
      default:
        break;
    }
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

void ControlEdit::typed() {
  if (!wantsEvent(kEventTyping)) return;
  TLabel text = readText();
  // The control's own WM_SETTEXT changes the field too: that is no typing,
  // and asking about it again after a refusal would never end.
  if (text == m_shown) return;
  if (notify(kStopOnRefusal, kEventTyping, &text) & kResultRefused) updateWindow();
}

namespace {

LRESULT CALLBACK fieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  auto* keyFlag = reinterpret_cast<int8_t*>(self);
  switch (message) {
    case WM_SETFOCUS:
      ::SendMessageW(field, EM_SETMODIFY, FALSE, 0);
      if (HWND dialog = findDialogAncestor(field)) ::SendMessageW(dialog, BaseWindow::beginKeyboardControlMessage(), 0, 0);
      ::SendMessageW(field, EM_SETSEL, 0, -1);
      break;
    case WM_KILLFOCUS:
      if (HWND dialog = findDialogAncestor(field)) ::SendMessageW(dialog, BaseWindow::endKeyboardControlMessage(), 0, 0);
      break;
    case WM_GETDLGCODE:
      // Without this the dialog manager would act on Tab, Enter and Escape itself, and they would
      // not arrive here as WM_CHAR.
      return DLGC_WANTALLKEYS;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        focusNextTabStop(field);
        return 1;
      }
      // The flag must be set before the focus goes, because SetFocus returns after the field has
      // handled WM_KILLFOCUS and its parent EN_KILLFOCUS. On Enter that notice finds 1, stores the
      // modified text and reports the key; the returning focus selects the text again.
      if (wParam == VK_RETURN) {
        // Taking the focus away and back makes the field commit its text.
        HWND focus = ::GetFocus();
        *keyFlag = 1;
        ::SetFocus(nullptr);
        // A listener may have destroyed the window while it handled the commit.
        if (::IsWindow(focus)) ::SetFocus(focus);
        return 0;
      }
      // Clearing the modify mark after the undo makes EN_KILLFOCUS skip readWindow, so the
      // abandoned text is not stored; the listeners still learn of the key through -1.
      if (wParam == VK_ESCAPE) {
        ::SendMessageW(field, EM_UNDO, 0, 0);
        ::SendMessageW(field, EM_SETMODIFY, FALSE, 0);
        *keyFlag = -1;
        ::SetFocus(nullptr);
        if (::IsWindow(field)) ::SetFocus(field);
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefSubclassProc(field, message, wParam, lParam);
}

}  // namespace

bool subclassEditField(HWND field, int8_t* keyFlag) {
  return ::SetWindowSubclass(field, fieldProc, kFieldSubclass, DWORD_PTR(keyFlag));
}

void releaseEditField(HWND field) { ::RemoveWindowSubclass(field, fieldProc, kFieldSubclass); }


ControlEditText::ControlEditText(const ControlEditText& other) : ControlEdit(other) { m_value.setLabel(other.m_value); }

void ControlEditText::setValue(TLabelArg text) {
  // setValueEx takes over the text it is given, so it gets a copy and the caller's text stays
  // whole.
  TLabel copy(text);
  setValueEx(copy, false, false);
}

void ControlEditText::readWindow() {
  TLabel text = readText();
  setValueEx(text, true, false);
}

// An equal text raises no event. A refused one is dropped, and if it came from the window the
// stored text is put back: with "a" stored and "b" typed, the field shows "a" again. An accepted
// text is stored first and announced last, so listeners already see the new value; the window is
// written just when it does not hold the text yet or force is set.
void ControlEditText::setValueEx(TLabel& text, bool fromWindow, bool force) {
  if (text == m_value) {
    if (fromWindow && force) updateWindow();
    return;
  }
  if (notify(kStopOnRefusal, kEventTextQuery, &text) & kResultRefused) {
    if (fromWindow) updateWindow();
    return;
  }
  m_value.takeFrom(text);
  if (!fromWindow || force) updateWindow();
  notify(kStopNever, kEventTextChanged);
}

namespace {

LRESULT CALLBACK sharedEditProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_SETFOCUS:
      ::SendMessageW(field, EM_SETSEL, 0, -1);
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        focusNextTabStop(field);
        return 0;
      }
      if (wParam == VK_RETURN) {
        // The dialog takes the text as if the focus had left and come back.
        HWND focus = ::GetFocus();
        // WM_COMMAND carries the id in the low word and the notice in the high word: id 1001 with
        // EN_KILLFOCUS gives 0x020003E9. The focus itself does not move here; the parent just gets
        // both notices.
        const WPARAM id = WPARAM(::GetWindowLongPtrW(focus, GWLP_ID) & 0xFFFF);
        HWND parent = ::GetParent(field);
        ::SendMessageW(parent, WM_COMMAND, id | (WPARAM(EN_KILLFOCUS) << 16), LPARAM(focus));
        ::SendMessageW(parent, WM_COMMAND, id | (WPARAM(EN_SETFOCUS) << 16), LPARAM(focus));
        ::SendMessageW(field, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefSubclassProc(field, message, wParam, lParam);
}

}  // namespace

void subclassEditControl(HWND window) {
  // Each window keeps its own previous procedure: subclassing twice is harmless.
  if (window) ::SetWindowSubclass(window, sharedEditProc, kSharedSubclass, 0);
}

}  // namespace QELwin
