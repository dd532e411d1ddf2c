/*
 * Keeps a control's rectangle, text, styles and flags usable with or without a window: the setters
 * store first and then pass the change on to the window if there is one. The id from assignId ties
 * the two together, since it goes into the template item or the creation call and attach later
 * looks the window up by it. Ids must therefore be assigned before the window is made, and attach
 * must run before later changes can reach it. Deletion through dispose waits on the count kept by
 * beginUse and endUse.
 */
#include "win/ControlBase.h"

#include "win/BaseWindow.h"
#include "win/ComposedWindow.h"
#include "win/Module.h"

namespace QELwin {

ControlBase::ControlBase() = default;

ControlBase::ControlBase(const ControlBase& other) : CallbackList(), Callback() { *this = other; }

ControlBase& ControlBase::operator=(const ControlBase& other) {
  if (this == &other) return *this;
  m_userData = other.m_userData;
  m_enabled = other.m_enabled;
  m_x = other.m_x;
  m_y = other.m_y;
  m_cx = other.m_cx;
  m_cy = other.m_cy;
  // The fields are written directly, not through the setters, so neither textChanged nor
  // moveWindow runs during an assignment.
  m_text.setLabel(other.m_text);
  m_name.setLabel(other.m_name);
  m_visible = other.m_visible;
  m_style = other.m_style;
  m_exStyle = other.m_exStyle;
  return *this;
}

ControlBase::~ControlBase() {
  // A control deleted by its user must not stay in its window's table.
  if (m_owner) m_owner->removeControl(this, false);
}

void ControlBase::setText(TLabelArg text) {
  // adoptText hands its argument on to takeFrom, so it gets a local copy and not the caller's
  // text.
  TLabel copy(text);
  adoptText(copy);
}

void ControlBase::setTextFormatted(TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  setTextFormattedV(format, args);
  va_end(args);
}

void ControlBase::setTextFormattedV(TLabelArg format, va_list args) {
  TLabel text;
  text.vformat(format, args);
  adoptText(text);
}

void ControlBase::adoptText(TLabel& text) {
  m_text.takeFrom(text);
  // The three text setters above end here with the new text already stored, so an override can
  // read it back through getText.
  textChanged();
}

void ControlBase::setRect(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  const bool moved = x != m_x || y != m_y;
  const bool sized = cx != m_cx || cy != m_cy;
  // Stored before the call because moveWindow reads the members. For example setX(5) on the
  // default 0, 0, 10, 10 gives moved true and sized false, so only the position is applied.
  m_x = x;
  m_y = y;
  m_cx = cx;
  m_cy = cy;
  if (moved || sized) moveWindow(moved, sized);
}

void ControlBase::getRect(int32_t* x, int32_t* y, int32_t* cx, int32_t* cy) const {
  *x = m_x;
  *y = m_y;
  *cx = m_cx;
  *cy = m_cy;
}

void ControlBase::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (m_window) ::EnableWindow(m_window, enabled);
}

void ControlBase::setVisible(bool visible) {
  if (visible == m_visible) return;
  m_visible = visible;
  if (m_window) ::ShowWindow(m_window, visible ? SW_SHOW : SW_HIDE);
}

void ControlBase::moveWindow(bool move, bool size) {
  if (!m_window) return;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING;
  if (!move) flags |= SWP_NOMOVE;
  if (!size) flags |= SWP_NOSIZE;
  ::SetWindowPos(m_window, nullptr, m_x, m_y, m_cx, m_cy, flags);
}

// A control past the capacity keeps its old id and uses up none, but is still counted. With
// capacity 2 the third control raises index from 2 to 3 and leaves the table alone, so the caller
// can see how large the table must be.
void ControlBase::assignId(uint32_t* nextId, ControlBase** table, int32_t capacity, int32_t* index) {
  if (*index < capacity) {
    m_id = (*nextId)++;
    table[*index] = this;
  }
  ++*index;
}

void ControlBase::destroyWindow() {
  if (m_window) ::DestroyWindow(m_window);
  // Clears only the mark of a self-made window; m_window keeps its value until attach runs again.
  m_created &= ~1;
}

uint32_t ControlBase::getStyle() const {
  return m_style | (m_visible ? style::kVisible : 0) | (m_enabled ? 0 : style::kDisabled);
}

void ControlBase::setStyle(uint32_t s) {
  m_style = s;
  // Written through the virtual getStyle so that the visible and disabled bits, and bits a derived
  // class adds such as BS_AUTOCHECKBOX, are kept. Writing s alone would drop them.
  if (m_window) ::SetWindowLongW(m_window, GWL_STYLE, LONG(getStyle()));
}

void ControlBase::setExStyle(uint32_t exStyle) {
  m_exStyle = exStyle;
  if (m_window) ::SetWindowLongW(m_window, GWL_EXSTYLE, LONG(getExStyle()));
}

ItemFields ControlBase::itemFields() const {
  return ItemFields{getStyle(), getExStyle(), m_x, m_y, m_cx, m_cy, uint16_t(m_id)};
}

void ControlBase::writeTemplate(uint8_t* buffer, uint64_t size, uint64_t* position) {
  writeTemplateItem(buffer, size, position, itemFields(), itemClass(), getText());
}

INT_PTR ControlBase::handleMessage(HWND, UINT message, WPARAM, LPARAM) {
  // Puts the new window on the stored rectangle in pixels, whatever place and size its creation
  // gave it.
  if (message == WM_CREATE || message == WM_INITDIALOG) moveWindow(true, true);
  return 0;
}

void ControlBase::setFocus() {
  if (m_window) ::SetFocus(m_window);
}

void ControlBase::attach(HWND dialog) {
  m_dialog = dialog;
  m_window = dialog ? ::GetDlgItem(dialog, int(m_id)) : nullptr;
}

void ControlBase::createWindow(HWND dialog, HWND newParent, uint32_t flags) {
  if (flags & 1) {
    RECT r = {m_x, m_y, m_x + m_cx, m_y + m_cy};
    // Without a new parent the rectangle counts as dialog units and is scaled to pixels; with one
    // it is used as it stands.
    if (!newParent) ::MapDialogRect(dialog, &r);
    m_created |= 1;
    TLabel text(getText());
    ActivationScope scope;
    // The visible bit is masked out, so the window starts hidden whatever m_visible says.
    HWND made = ::CreateWindowExW(getExStyle(), className(), reinterpret_cast<const wchar_t*>(text.tcharText(true)),
                                  getStyle() & ~style::kVisible, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                  dialog, reinterpret_cast<HMENU>(uintptr_t(m_id)), moduleHandle(), nullptr);
    // A new child window does not inherit its parent's font, so the dialog's is passed on.
    if (made) ::SendMessageW(made, WM_SETFONT, ::SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  }
  // This step and the next work on m_window, which the creation above does not set, so attach must
  // have found the window first.
  if ((flags & 2) && newParent && m_window) ::SetParent(m_window, newParent);
  if ((flags & 4) && m_window) ::ShowWindow(m_window, SW_SHOWNORMAL);
}

LRESULT ControlBase::sendMessage(UINT message, WPARAM wParam, LPARAM lParam, uint32_t payloadType) {
  return BaseWindow::sendAsync(m_window, message, wParam, lParam, payloadType, m_dialog, m_id);
}

UINT ControlBase::controlMessage() {
  static const UINT id = ::RegisterWindowMessageA("QEL_WIN_CONTROL_INTERNAL_MSG");
  return id;
}

LRESULT ControlBase::postToParent(uint16_t code, LPARAM lParam, uint32_t payloadType) {
  // Packed like WM_COMMAND, code in the high word and id in the low: code 3 from id 1150 (0x47E)
  // gives 0x0003047E.
  return BaseWindow::sendAsync(m_dialog, controlMessage(), (WPARAM(code) << 16) | (m_id & 0xFFFF), lParam,
                               payloadType, nullptr, 0xFFFFFFFF);
}

void ControlBase::endUse() {
  if (--m_inUse > 0 || m_disposeState != 1) return;
  // State 2 is set before the steps below, so a nested endUse they cause fails the test above and
  // cannot delete a second time. After the delete a caller must not touch the control.
  m_disposeState = 2;
  if (m_owner) m_owner->removeControl(this, false);
  if (m_window) destroyWindow();
  delete this;
}

// Takes a use of its own so that endUse decides. An idle control counts 0, 1, 0 and is deleted
// here; one handling a message counts 1, 2, 1 and goes with the handler's own endUse. The control
// must have been made with new.
void ControlBase::dispose() {
  beginUse();
  setListener(nullptr, false, kEndOfEvents);
  if (m_disposeState == 0) m_disposeState = 1;
  endUse();
}

void showControlText(ControlBase& control) {
  if (!control.getHwnd()) return;
  TLabel text(control.getText());
  control.sendMessage(WM_SETTEXT, 0, LPARAM(text.tcharText(true)), BaseWindow::kPayloadText);
}

HWND findDialogAncestor(HWND window) {
  for (HWND w = ::GetParent(window); w; w = ::GetParent(w)) {
    if (::GetWindowLongPtrW(w, DWLP_DLGPROC)) return w;
  }
  return nullptr;
}

}  // namespace QELwin
